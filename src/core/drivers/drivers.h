// The drivers that matter for gaming, grouped by device kind with their age and advice, the
// devices Windows reports with a problem, and driver updates searched and installed through
// the Windows Update agent. `Drivers` runs the three long jobs and the status route reads it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/published.h"
#include "core/drivers/dates.h"
#include "core/drivers/output.h"
#include "core/base/jobs.h"

namespace vorlix::drivers {

// The text for a Windows device problem code (ConfigManagerErrorCode).
std::string error_text(long long code);

struct Group {
    const char* key;
    const char* title;
    const char* icon;  // the front-end's icon name
};
// The device groups in display order.
extern const Group GROUPS[8];

struct VendorLink {
    const char* vendor;
    const char* title;
    const char* url;
};
extern const VendorLink VENDOR_LINKS[3];
const VendorLink* vendor_link(std::string_view vendor);

// Today's local date.
Day today();

// The short NVIDIA version of a Windows driver version: 32.0.16.1088 is 610.88.
std::string nvidia_version(std::string_view version);

// One row of Win32_PnPSignedDriver.
struct DriverRecord {
    std::string name;
    std::string cls;
    std::string version;
    std::string provider;
    std::string date;  // DriverDate as printed
};
// The group key of a driver, or null when the survey does not list it.
std::optional<std::string> _group(const DriverRecord& record);

struct DriverEntry {
    std::string name;
    std::string version;
    std::string provider;
    std::string date;                 // day.month.year or ""
    std::optional<long long> age_days;
    std::string status;               // "ok", "check", "old", "bad"
    std::string note;                 // the advice, "" for "ok"
    bool graphics = false;            // graphics entries carry the vendor fields
    std::string vendor;               // "nvidia", "amd", "intel" or ""
    std::string pretty;               // NVIDIA only: the short version
};

struct Problem {
    std::string name;
    std::string cls;
    long long code = 0;
    std::string text;
};

struct Survey {
    std::map<std::string, std::vector<DriverEntry>> groups;  // by group key
    std::vector<Problem> problems;
};

// The survey from the two queries' records (lists of objects as ConvertTo-Json prints them).
Survey survey(const nlohmann::ordered_json& drivers, const nlohmann::ordered_json& devices, const Day& today);
// Runs the two queries.
Survey survey();

struct SearchState {
    std::string state = "idle";  // "idle", "searching", "done", "error"
    std::vector<Update> updates;
    std::string error;
};

struct InstallState {
    std::string state = "idle";  // "idle", "running", "done", "error"
    std::vector<std::string> log;
    bool reboot = false;         // only meaningful in "done"
};

// Only ids of 36 hexadecimal digits and hyphens reach the installation script.
std::vector<std::string> guid_ids(const std::vector<std::string>& ids);
// The installation script for these (already filtered) ids.
std::string install_script(const std::vector<std::string>& ids);
// The install state after the script printed `output`.
InstallState install_outcome(const std::string& output);

class Drivers {
public:
    explicit Drivers(jobs::Runner::Log log = {});

    // Starts a survey unless one is running.
    void scan();
    // Starts an update search unless one is running.
    void wu_search();
    // Starts an installation of these ids; false while one runs or for an empty list.
    bool wu_install(const std::vector<std::string>& ids);

    bool scanning() const { return m_scan.running(); }
    // Null before the first finished survey.
    std::shared_ptr<const Survey> devices() const { return m_devices.load(); }
    std::shared_ptr<const SearchState> wu() const { return m_wu_state.load(); }
    std::shared_ptr<const InstallState> install() const { return m_install_state.load(); }

    // Waits for every job under way (tests).
    void wait() const;

private:
    Published<const Survey> m_devices;
    Published<const SearchState> m_wu_state { std::make_shared<const SearchState>() };
    Published<const InstallState> m_install_state { std::make_shared<const InstallState>() };
    jobs::Runner m_scan;
    jobs::Runner m_search;
    jobs::Runner m_install;
};

} // namespace vorlix::drivers
