// libFuzzer target for the driver date readers: whatever a DriverDate holds, the answer is a
// real day or none, and up to the length limit it is the answer of the regular expressions
// these readers replaced (they recursed once per character and could not be kept for long
// values, but for short ones they are the record of what the program always accepted).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "check.h"
#include "core/drivers/dates.h"

namespace {

using namespace std::chrono;
using vorlix::drivers::Day;

std::optional<Day> former_date(const std::string& text)
{
    static const std::regex MS(R"(/Date\((-?)(\d+))");
    static const std::regex YMD(R"(^(\d{4})-?(\d{2})-?(\d{2}))");
    std::smatch m;
    if (std::regex_search(text, m, MS)) {
        if (m[2].length() > 15)
            return std::nullopt;
        long long ms = std::stoll(m[2].str());
        if (m[1].length())
            ms = -ms;
        long long days = ms / 86'400'000;
        if (ms % 86'400'000 < 0)
            --days;
        Day d { sys_days { std::chrono::days { days } } };
        if (!d.ok() || d.year() < year { 1 } || d.year() > year { 9999 })
            return std::nullopt;
        return d;
    }
    if (std::regex_search(text, m, YMD)) {
        Day d { year { std::stoi(m[1].str()) }, month { unsigned(std::stoi(m[2].str())) },
            day { unsigned(std::stoi(m[3].str())) } };
        if (!d.ok())
            return std::nullopt;
        return d;
    }
    return std::nullopt;
}

std::optional<Day> former_mdy_date(const std::string& text)
{
    static const std::regex MDY(R"(^\s*(\d{1,2})-(\d{1,2})-(\d{4})\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, MDY))
        return std::nullopt;
    Day d { year { std::stoi(m[3].str()) }, month { unsigned(std::stoi(m[1].str())) },
        day { unsigned(std::stoi(m[2].str())) } };
    if (!d.ok())
        return std::nullopt;
    return d;
}

void check_day(const std::optional<Day>& d)
{
    if (!d)
        return;
    CHECK(d->ok());
    CHECK(d->year() >= year { 0 } && d->year() <= year { 9999 });
    CHECK(vorlix::drivers::date_text(*d).size() == 10);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto date = vorlix::drivers::_date(text);
    auto mdy = vorlix::drivers::_mdy_date(text);
    check_day(date);
    check_day(mdy);
    if (size > vorlix::drivers::DATE_LENGTH_LIMIT) {
        CHECK(!date && !mdy);
        return 0;
    }
    std::string copy(text);
    CHECK(date == former_date(copy));
    CHECK(mdy == former_mdy_date(copy));
    return 0;
}
