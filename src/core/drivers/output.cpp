#include "core/drivers/output.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/utf8.h"

namespace vorlix::drivers {

namespace {

std::string text_of(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return "";
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

// The script sends a whole [int64]; any other number is cut to a whole count that fits.
std::int64_t byte_count(const nlohmann::json& number)
{
    if (number.is_number_unsigned()) {
        auto n = number.get<std::uint64_t>();
        return n > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(n);
    }
    if (number.is_number_integer())
        return number.get<std::int64_t>();
    double d = number.get<double>();
    if (std::isnan(d))
        return 0;
    if (d >= 0x1p63)
        return INT64_MAX;
    if (d <= -0x1p63)
        return INT64_MIN;
    return std::int64_t(d);
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

SearchOutput parse_search_output(std::string_view output)
{
    SearchOutput out;
    // Some PowerShell versions start UTF-8 output with a byte-order mark.
    if (output.starts_with("\xEF\xBB\xBF"))
        output.remove_prefix(3);
    output = trimmed(output);
    if (output.empty())
        return out;
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(output);
    } catch (const nlohmann::json::exception& e) {
        out.ok = false;
        out.error = e.what();
        return out;
    }
    if (!parsed.is_array())
        parsed = nlohmann::json::array({ parsed });
    for (const auto& item : parsed) {
        if (!item.is_object())
            continue;
        Update u;
        u.id = text_of(item, "id");
        u.title = text_of(item, "title");
        u.cls = text_of(item, "cls");
        u.maker = text_of(item, "maker");
        u.model = text_of(item, "model");
        u.date = text_of(item, "date");
        if (auto it = item.find("size"); it != item.end() && it->is_number())
            u.size = byte_count(*it);
        u.gpu = utf8::lower(u.cls) == "display";
        out.updates.push_back(std::move(u));
    }
    return out;
}

InstallOutput parse_install_output(std::string_view output)
{
    InstallOutput out;
    if (output.find("NONE") != std::string_view::npos) {
        out.none = true;
        return out;
    }
    if (auto at = output.find("RESULT="); at != std::string_view::npos) {
        size_t i = at + 7;
        int value = 0;
        size_t digits = 0;
        while (i < output.size() && output[i] >= '0' && output[i] <= '9' && digits < 9) {
            value = value * 10 + (output[i] - '0');
            ++i;
            ++digits;
        }
        if (digits > 0)
            out.result = value;
    }
    if (auto at = output.find(";REBOOT="); at != std::string_view::npos)
        out.reboot = output.substr(at + 8).starts_with("True");
    return out;
}

} // namespace vorlix::drivers
