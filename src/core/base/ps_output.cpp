#include "core/base/ps_output.h"

#include <nlohmann/json.hpp>

#include "common/json_text.h"

namespace vorlix::system {

namespace {

std::string_view trim_space(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

} // namespace

nlohmann::ordered_json _ps_json_parse(std::string_view output)
{
    std::string_view text = trim_space(output);
    if (text.empty())
        return nlohmann::ordered_json::array();
    auto parsed = json_text::parse(text);
    if (parsed.is_discarded())
        return nlohmann::ordered_json::array();
    if (parsed.is_array())
        return parsed;
    return nlohmann::ordered_json::array({ std::move(parsed) });
}

} // namespace vorlix::system
