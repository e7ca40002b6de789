#include "core/hardware/nvsmi_output.h"

#include <cstdlib>
#include <string>

namespace vorlix::nvsmi {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::optional<double> number(std::string_view s)
{
    int digits = 0, points = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    return std::strtod(std::string(s).c_str(), nullptr);
}

} // namespace

std::optional<std::array<std::optional<double>, 5>> parse_line(std::string_view output)
{
    std::string_view line = output.substr(0, output.find('\n'));
    std::array<std::optional<double>, 5> out;
    std::size_t field = 0;
    for (;;) {
        auto comma = line.find(',');
        if (field == out.size())
            return std::nullopt;
        out[field++] = number(trim(line.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        line.remove_prefix(comma + 1);
    }
    if (field != out.size())
        return std::nullopt;
    return out;
}

} // namespace vorlix::nvsmi
