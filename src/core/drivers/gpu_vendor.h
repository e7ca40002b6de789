// The vendor of a graphics adapter by its name, and the light panel for AMD and Intel
// graphics: the installed driver's version and age, the vendor's own control program and
// written guides. Nothing here changes the driver.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::gpu_vendor {

std::string vendor(std::string_view name);

// The vendor's control program.
struct App {
    const char* vendor;
    const char* title;
    std::vector<const char*> paths;  // tried in order
    const char* uwp;                 // the store app's shell address, or nullptr
    const char* url;                 // the driver download page
};
extern const App APPS[2];
const App* app_for(std::string_view vendor);

struct GuideItem {
    const char* name;
    const char* value;
    const char* kind;  // "fps": speed and latency, "vis": picture, "keep": leave at the default
    const char* why;
};
struct GuidePreset {
    const char* key;  // "esports", "balance"
    const char* title;
    const char* icon;
    const char* desc;
    std::vector<GuideItem> items;
};
struct Guide {
    const char* vendor;
    const char* where;
    std::vector<GuidePreset> presets;
    std::vector<const char*> tips;
};
extern const Guide GUIDES[2];
const Guide* guide_for(std::string_view vendor);

// The installed driver of one adapter, as the panels show it.
struct DriverRecord {
    bool adapter = false;  // an adapter matched; without one the record is only "found" false
    bool found = false;
    std::string gpu;      // DriverDesc
    std::string version;  // the short version
    std::string date;     // day.month.year or ""
    std::optional<long long> age_days;
    std::string status;   // "ok", "check", "old", "unknown"
    std::string app;      // the vendor program's path, or ""
};

// A DriverDate value (month-day-year with hyphens) as (date text, age in days to today);
// ("", null) when it cannot be read.
std::pair<std::string, std::optional<long long>> driver_date(std::string_view value);
// "unknown" without an age, "old" above 120 days, "check" above 45, else "ok".
std::string age_status(std::optional<long long> age_days);
// The first of `paths` that is an existing file, or "".
std::string first_existing(const std::vector<const char*>& paths);

// The registry path of the first display adapter (subkeys of GPU_CLASS named by digits, in
// the registry's order) whose DriverDesc matches `wanted`; nullopt when none does.
std::optional<std::string> find_adapter(const std::function<bool(const std::string& lower_desc)>& wanted);

DriverRecord driver_info(std::string_view vendor);

// Starts an executable or shell address; true when it started.
using Starter = std::function<bool(const std::string& target)>;
// Starts the vendor's program, else its store app, else opens its download page (false).
bool open_app(std::string_view vendor, const Starter& start);

struct Panel {
    bool ok = false;  // false for any vendor but "amd" and "intel"
    std::string vendor;
    const App* app = nullptr;
    DriverRecord driver;
    const Guide* guide = nullptr;
};
Panel status(std::string_view vendor);

} // namespace vorlix::gpu_vendor
