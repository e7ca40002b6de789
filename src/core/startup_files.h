// The reader of what the startup scan's PowerShell script printed: one JSON object from each
// asked path to its shortcut target and version details. Outside text, kept apart so it can
// be fuzzed on its own (fuzz/startup_files_fuzz.cpp).
#pragma once

#include <map>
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

} // namespace vorlix::startup
