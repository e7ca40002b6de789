#include "core/tweaks/startup_files.h"

#include <nlohmann/json.hpp>

#include "common/json_text.h"

namespace vorlix::startup {

namespace {

std::string trimmed(std::string_view s)
{
    const char* space = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos)
        return "";
    size_t e = s.find_last_not_of(space);
    return std::string(s.substr(b, e - b + 1));
}

std::string text_of(const nlohmann::ordered_json& record, const char* key)
{
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::map<std::string, FileInfo> _file_info_parse(std::string_view output)
{
    std::map<std::string, FileInfo> out;
    std::string text = trimmed(output);
    if (text.empty())
        return out;
    auto parsed = json_text::parse(text);
    if (parsed.is_discarded() || !parsed.is_object())
        return out;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (!it.value().is_object())
            continue;
        out[it.key()] = FileInfo { text_of(it.value(), "target"), trimmed(text_of(it.value(), "company")),
            trimmed(text_of(it.value(), "desc")) };
    }
    return out;
}

std::string approval_bytes(bool enabled, std::uint64_t filetime)
{
    std::string out(12, '\0');
    out[0] = enabled ? 2 : 3;
    if (!enabled)
        for (int i = 0; i < 8; ++i)
            out[4 + i] = static_cast<char>((filetime >> (8 * i)) & 0xFF);
    return out;
}

bool approval_reads_enabled(const std::optional<std::string>& binary)
{
    if (!binary || binary->empty())
        return true;
    return (static_cast<unsigned char>((*binary)[0]) & 1) == 0;
}

} // namespace vorlix::startup
