// Windows paths as text, the same on every build: the launchers' files and registry values
// hold Windows paths, and their rules (backslashes, drive roots, case-insensitive
// comparison) must hold even where the host's own paths differ.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::winpath {

// Backslash separators, no repeated separators, no "." or ".." segments, no trailing
// separator (a drive root keeps its backslash: "C:\"); letter case is kept.
std::string norm(std::string_view path);
// Whole paths compared ignoring letter case, after normalisation.
bool same(std::string_view a, std::string_view b);
// Case-insensitive key of a normalised path, for sets of paths.
std::string key(std::string_view path);
// `a` and `b` joined with one backslash (b may be empty: then a trailing backslash).
std::string join(std::string_view a, std::string_view b);
// The last segment, trailing separators ignored ("C:\Games\GTAV\" gives "GTAV").
std::string last_segment(std::string_view path);
// The folder part ("C:\Games\x.exe" gives "C:\Games"; "C:\x.exe" gives "C:\").
std::string parent(std::string_view path);

} // namespace vorlix::winpath
