// The junk cleaner, the disk space analyser and the memory purge. The cleaner measures and
// deletes the contents of a fixed list of junk categories under strict rules: only inside a
// category's own folders that pass `_safe_root` and are no link themselves, never through a
// link or junction, young temporary files left alone, a file in use skipped and counted. The
// disk analyser walks a drive and keeps the tree of folders of at least 1 MiB and the largest
// files; it never deletes. The memory part reports physical memory with the standby cache and
// purges it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/jobs.h"

namespace vorlix::cleaner {

// ---- junk categories

// The folders the categories are given relative to, read from the environment each time.
std::string LOCAL();        // LOCALAPPDATA, "" when unset
std::string ROAMING();      // APPDATA, "" when unset
std::string WINDIR();       // "C:\Windows" when unset
std::string SYSDRIVE();     // SystemDrive ("C:" when unset) and a backslash
std::string PROGRAMDATA();  // "C:\ProgramData" when unset
inline constexpr long long DAY = 86400;

struct Category {
    std::string id;
    std::string title;
    std::string icon;
    std::string desc;
    std::function<std::vector<std::string>()> paths;  // folders whose contents are junk
    std::function<std::vector<std::string>()> files;  // single junk files
    long long min_age = 0;                             // seconds; younger files are left alone
    int risk = 0;
    bool default_on = false;
    bool admin = false;
    std::string stop_service;  // "" when none
    std::string special;       // "recycle", "winold" or ""
    std::string note;          // "" when none
};

const std::vector<Category>& CATEGORIES();
// Null when `id` names no category.
const Category* CAT_BY_ID(std::string_view id);

// The computed folder lists, evaluated anew at every call.
std::vector<std::string> _steam_misc();
std::vector<std::string> _steam_shader();
std::vector<std::string> _browser_caches();

// True for a symbolic link, a junction or any reparse point, and when the attributes
// cannot be read.
bool _is_link(const std::filesystem::path& entry);

struct WalkedFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::filesystem::file_time_type modified;
};
// Every file below `root`, links skipped and never entered; what cannot be read is left out.
std::vector<WalkedFile> _walk_files(const std::filesystem::path& root);

struct Amount {
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;
    bool operator==(const Amount&) const = default;
};
Amount _recycle_size();

// The resolved form the safety rules compare: links followed where the path exists, lower
// case, backslashes, no trailing separator.
std::string _resolved(const std::string& path);
// True when the folder may be cleaned: absolute, at least two levels below a drive root
// (Windows.old excepted), and not itself the Windows, profile, program or data folders.
bool _safe_root(const std::string& folder);
// True when the resolved `path` lies strictly below the resolved `root`.
bool _inside(const std::string& path, const std::string& root);

struct Targets {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    // Category folders that are links (of any kind, however the system shows them): neither
    // measured nor cleaned, and reported by the cleaning as skipped.
    std::uint64_t refused = 0;
};
Targets _cat_targets(const Category& cat);
Amount measure(const Category& cat);

struct Cleaned {
    std::uint64_t freed = 0;
    std::uint64_t skipped = 0;
    bool operator==(const Cleaned&) const = default;
};
Cleaned clean(const Category& cat);

// The background measurement: every category in order, each result visible the moment it
// is ready.
class JunkScan {
public:
    struct Status {
        bool running = false;
        std::vector<std::pair<std::string, Amount>> results;  // in measuring order
    };
    JunkScan();
    // Ignored while a measurement runs.
    void start();
    Status status() const;
    void wait() const { m_runner.wait(); }

private:
    mutable std::mutex m_mutex;
    bool m_running = false;
    std::vector<std::pair<std::string, Amount>> m_results;
    jobs::Runner m_runner;
};

// ---- disk space analyser

inline constexpr std::uint64_t MIN_NODE = 1048576;
inline constexpr std::size_t TOP_FILES = 60;
inline constexpr std::size_t NODE_CHILDREN = 40;
inline constexpr std::uint64_t BIG_FILE = 209715200;

struct Hint {
    std::string_view hint;
    std::string_view kind;
};
// By lower-case folder name; null when none.
const Hint* HINTS(std::string_view lower_name);
// By lower-case file name; the hint text, null when none.
const std::string_view* SPECIAL_FILES(std::string_view lower_name);

struct NodeItem {
    std::string path;
    std::string name;
    std::uint64_t size = 0;
    bool file = false;
    bool has_children = false;  // folders only
    std::string hint;
    std::string kind;
};
struct Node {
    std::optional<std::string> path;  // null before any scan when asked for the root
    std::uint64_t size = 0;
    std::vector<NodeItem> items;
};
struct TopFile {
    std::string path;
    std::string name;
    std::uint64_t size = 0;
    std::string kind;
    std::string hint;
};
struct Drive {
    std::string path;
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    std::uint64_t free = 0;
    double percent = 0;
    bool system = false;
};

class DiskScan {
public:
    struct Status {
        bool running = false;
        std::optional<std::string> drive;
        std::uint64_t files = 0;
        std::string current;  // at most the last 90 characters
        bool done = false;
    };
    DiskScan();
    // Ignored while a scan runs.
    void start(const std::string& folder);
    Status status() const;
    Node node(const std::string& path) const;
    std::vector<TopFile> top_files() const;
    void wait() const { m_runner.wait(); }

private:
    void scan(const std::string& root);

    mutable std::mutex m_mutex;  // everything below, held briefly by the scan at each update
    bool m_running = false;
    std::optional<std::string> m_drive;
    std::atomic<std::uint64_t> m_files { 0 };
    std::string m_current;
    std::map<std::string, std::uint64_t> m_sizes;
    std::map<std::string, std::vector<std::string>> m_children;
    std::vector<std::pair<std::uint64_t, std::string>> m_top;
    std::optional<double> m_done_at;
    jobs::Runner m_runner;
};

// The mounted drives with a file system whose usage can be read.
std::vector<Drive> drives();

// ---- memory

struct MemoryInfo {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    std::uint64_t standby = 0;
    std::uint64_t free = 0;
    double percent = 0;
};
MemoryInfo memory_info();
// The standby figure out of the PowerShell answer's last line; 0 when it is no number.
std::uint64_t _standby_from(std::string_view output);
bool _enable_privilege(const std::string& name);
int _empty_working_sets();
std::string _status_code(std::uint32_t status);

// The purge of the standby list ("standby") or of every working set (any other mode), and
// the code of its last failure (LAST_ERROR), which the purge route reports.
class MemoryPurge {
public:
    // True on success; on failure false, with last_error's code set.
    bool purge_memory(const std::string& mode);
    // The code of the last failed purge ("0x" and eight upper-case hex digits), "" before any.
    std::string last_error() const;

private:
    mutable std::mutex m_mutex;
    std::string m_error_code;
};

} // namespace vorlix::cleaner
