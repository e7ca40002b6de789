// The programs Windows starts at sign-in: listed from the Run keys and the Startup folders,
// rated for a gamer, and switched off and on the way Task Manager does it, through the
// approval values under Explorer's StartupApproved keys. The Run value and the shortcut are
// never touched, so every switch can be undone and Task Manager shows the same state.
// "startup_orig" in the settings remembers each entry's state from before its first switch;
// the operations that read or change it take the settings store.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/settings.h"
#include "core/tweaks/startup_files.h"
#include "platform/error.h"
#include "platform/registry.h"

namespace vorlix::startup {

inline constexpr const char* RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* RUN32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* APPROVED = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";

std::string USER_FOLDER();
std::string COMMON_FOLDER();

struct Source {
    const char* key;
    platform::Hive hive;   // of the entries and of their approval values
    bool folder;           // files of a Startup folder, else values of a Run key
    const char* approval;  // the approval key's last segment under APPROVED
    bool admin;            // changing its entries needs administrator rights
};
extern const std::array<Source, 5> SOURCES;
const Source* source_of(std::string_view key);

// Now as a Windows FILETIME: 100-nanosecond steps since 1601-01-01 UTC.
std::uint64_t filetime_now();

struct StartupItem {
    std::string id;
    std::string src;
    std::string name;
    std::string cmd;
    std::string path;
    bool enabled = true;
    bool admin = false;
    std::string target;
    std::string company;
    std::string desc;
    bool exists = false;
    std::string label;
    std::string kind;
    int impact = 1;
    std::string impact_text;
};

extern const std::array<const char*, 4> IMPACT;

struct Known {
    const char* pattern;
    const char* label;
    const char* kind;
    int impact;
};
extern const std::array<Known, 33> KNOWN;

struct Verdict {
    std::string label;
    std::string kind;
    int impact = 1;
};

std::string _exe_of(std::string_view cmd);
// The named text values of a Run key, in enumeration order.
std::vector<std::pair<std::string, std::string>> _reg_values(platform::Hive hive, std::string_view path);
bool _approved(platform::Hive hive, std::string_view path, std::string_view name);
Status _set_approved(platform::Hive hive, std::string_view path, std::string_view name, bool enabled);
// Shortcut targets and version details of many paths in one PowerShell run.
std::map<std::string, FileInfo> _file_info(const std::vector<std::string>& paths);
// The PowerShell script behind _file_info.
std::string _file_info_script(const std::vector<std::string>& paths);
Verdict _classify(const std::vector<std::string>& texts);

// The entries, switched-on ones first, then worst kind and impact first; empty off Windows.
std::vector<StartupItem> scan();

// Fails with "Неизвестная запись", "admin" or the failed write's or store's text.
Status set_enabled(settings::Store& settings, std::string_view id, bool enabled);

struct CleanupResult {
    std::vector<std::string> done;
    std::vector<std::string> skipped;
};
// Switches off every switched-on entry of kind "off".
CleanupResult cleanup(settings::Store& settings);

// The entries put back and those that stay remembered, counted either way. `status` fails
// when an entry stayed (it needs elevation, or its write failed) or when the remembered
// states could not be stored.
struct RestoreResult {
    int count = 0;
    int left = 0;
    Status status;
};
// Puts back every remembered state.
RestoreResult restore(settings::Store& settings);

// How many entries the program has switched and not yet put back.
int changed_count(const settings::Store& settings);

} // namespace vorlix::startup
