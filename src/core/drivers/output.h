// Readers of what the Windows Update scripts print: the driver updates found (one line of
// ConvertTo-Json) and the installation's outcome. Outside text that may be empty, cut off or
// mixed with error messages; kept apart so it can be fuzzed (fuzz/driver_output_fuzz.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::drivers {

// A driver update that Windows Update offers.
struct Update {
    std::string id;     // the update's id, a GUID text
    std::string title;
    std::string cls;    // the driver class
    std::string maker;  // the driver manufacturer
    std::string model;  // the driver model
    std::string date;   // day.month.year, as the script formats it
    std::int64_t size = 0;  // the largest download in bytes
    bool gpu = false;   // the driver class is "display" in any letter case
    bool operator==(const Update&) const = default;
};

struct SearchOutput {
    bool ok = true;      // false: the text is no JSON; `error` has the parser's message
    std::vector<Update> updates;
    std::string error;
};
// Empty or blank output is no updates; a lone object is a list of one; entries that are not
// objects are skipped.
SearchOutput parse_search_output(std::string_view output);

struct InstallOutput {
    bool none = false;        // the script found none of the asked updates
    int result = -1;          // the installation's ResultCode; -1 when not printed
    bool reboot = false;      // REBOOT=True
};
InstallOutput parse_install_output(std::string_view output);

} // namespace vorlix::drivers
