// The readers of outside data of the startup scan: what its PowerShell script printed (one
// JSON object from each asked path to its shortcut target and version details) and Explorer's
// approval values. Kept apart so they can be fuzzed on their own (fuzz/startup_files_fuzz.cpp,
// fuzz/startup_approval_fuzz.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix::startup {

struct FileInfo {
    std::string target;   // "" when not found
    std::string company;  // trimmed
    std::string desc;     // trimmed
};

// Records by path; empty for empty or non-JSON output. A record that is no object, and texts
// that are no strings, count as absent.
std::map<std::string, FileInfo> _file_info_parse(std::string_view output);

// The approval value as written: 12 bytes, the state in the first four, the time of a
// switch-off as a FILETIME in the last eight.
std::string approval_bytes(bool enabled, std::uint64_t filetime);
// The reading rule: only the first byte counts, even = on; missing, empty or not binary = on.
bool approval_reads_enabled(const std::optional<std::string>& binary);

} // namespace vorlix::startup
