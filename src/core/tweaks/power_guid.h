// Finding a power scheme's GUID in what powercfg printed: the power-scheme tweaks read the
// schemes they create and switch to, and the first-run backup exports the active one.
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace vorlix::system {

// A power-scheme GUID anywhere in a text: 8-4-4-4-12 hexadecimal digits, either case.
const std::regex& GUID_RE();
std::optional<std::string> find_guid(std::string_view text);

} // namespace vorlix::system
