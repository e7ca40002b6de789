#include "core/drivers/dates.h"

#include <cstdio>

namespace vorlix::drivers {

namespace {

using namespace std::chrono;

bool date_digit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// White space as the C locale's isspace sees it.
bool date_space(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// How many digits follow from `at`.
std::size_t digit_run(std::string_view text, std::size_t at)
{
    std::size_t n = 0;
    while (at + n < text.size() && date_digit(text[at + n]))
        ++n;
    return n;
}

// The value of `count` digits from `at` (few enough to fit).
long long digits_value(std::string_view text, std::size_t at, std::size_t count)
{
    long long value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value * 10 + (text[at + i] - '0');
    return value;
}

std::optional<Day> calendar_day(long long y, long long m, long long d)
{
    Day day { year { int(y) }, month { unsigned(m) }, std::chrono::day { unsigned(d) } };
    if (!day.ok())
        return std::nullopt;
    return day;
}

// "/Date(" followed by an optional minus and digits, anywhere: the first such mark decides,
// and its day is null when out of range. Nullopt when the text holds no such mark.
std::optional<std::optional<Day>> json_date(std::string_view text)
{
    static constexpr std::string_view MARK = "/Date(";
    for (auto at = text.find(MARK); at != std::string_view::npos; at = text.find(MARK, at + 1)) {
        std::size_t i = at + MARK.size();
        bool negative = i < text.size() && text[i] == '-';
        if (negative)
            ++i;
        std::size_t count = digit_run(text, i);
        if (count == 0)
            continue;
        // More digits than fit any day of the calendar are out of range.
        if (count > 15)
            return std::optional<Day> {};
        long long ms = digits_value(text, i, count);
        if (negative)
            ms = -ms;
        long long days = ms / 86'400'000;
        if (ms % 86'400'000 < 0)
            --days;
        Day d { sys_days { std::chrono::days { days } } };
        if (!d.ok() || d.year() < year { 1 } || d.year() > year { 9999 })
            return std::optional<Day> {};
        return std::optional<Day> { d };
    }
    return std::nullopt;
}

} // namespace

std::optional<Day> _date(std::string_view value)
{
    if (value.size() > DATE_LENGTH_LIMIT)
        return std::nullopt;
    if (auto found = json_date(value))
        return *found;
    // yyyy, an optional hyphen, mm, an optional hyphen, dd; whatever follows is the time.
    if (digit_run(value, 0) < 4)
        return std::nullopt;
    std::size_t i = 4;
    long long parts[2] = {};
    for (long long& part : parts) {
        if (i < value.size() && value[i] == '-')
            ++i;
        if (i + 2 > value.size() || !date_digit(value[i]) || !date_digit(value[i + 1]))
            return std::nullopt;
        part = digits_value(value, i, 2);
        i += 2;
    }
    return calendar_day(digits_value(value, 0, 4), parts[0], parts[1]);
}

std::optional<Day> _mdy_date(std::string_view value)
{
    if (value.size() > DATE_LENGTH_LIMIT)
        return std::nullopt;
    while (!value.empty() && date_space(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && date_space(value.back()))
        value.remove_suffix(1);
    long long parts[3] = {};
    std::size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        std::size_t count = digit_run(value, i);
        bool fits = k < 2 ? count == 1 || count == 2 : count == 4;
        if (!fits)
            return std::nullopt;
        parts[k] = digits_value(value, i, count);
        i += count;
        // The month and the day end at a hyphen, the year at the end of the text.
        if (k < 2 ? i >= value.size() || value[i] != '-' : i != value.size())
            return std::nullopt;
        ++i;
    }
    return calendar_day(parts[2], parts[0], parts[1]);
}

std::string date_text(const Day& d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", unsigned(d.day()), unsigned(d.month()), int(d.year()));
    return buf;
}

} // namespace vorlix::drivers
