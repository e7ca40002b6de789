// Driver dates as Windows writes them: the survey's DriverDate ("/Date(ms)/" from
// ConvertTo-Json, CIM and ISO texts) and the display class key's month-day-year. Outside
// text of any length, read in one pass by hand (a backtracking reader recursed once per
// digit); kept apart so it can be fuzzed (fuzz/driver_date_fuzz.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix::drivers {

using Day = std::chrono::year_month_day;

// Every form Windows writes is under 30 bytes; a longer value is read as no date at all.
inline constexpr std::size_t DATE_LENGTH_LIMIT = 128;

// A date value as Windows tools print it: "/Date(ms)/", or yyyy[-]mm[-]dd at the start of a
// text (CIM and ISO). Null for anything else, for impossible days and for values longer than
// DATE_LENGTH_LIMIT.
std::optional<Day> _date(std::string_view value);
// A DriverDate of the display class key: month-day-year with hyphens (one or two digits,
// one or two, four), white space around it allowed. Null as for `_date`.
std::optional<Day> _mdy_date(std::string_view value);
// The driver date as day.month.year.
std::string date_text(const Day& day);

} // namespace vorlix::drivers
