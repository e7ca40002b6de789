// JSON text in the one layout the program writes everywhere (files and replies):
// UTF-8 with non-ASCII characters as themselves, ", " and ": " between items on one line,
// or indented with "," at line ends. Ill-formed UTF-8 from the system is replaced by
// U+FFFD, so writing never throws.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vorlix::json_text {

// indent < 0: one line. Otherwise `indent` spaces per level and `newline` between lines.
std::string dump(const nlohmann::ordered_json& value, int indent = -1, std::string_view newline = "\n");

// Parses UTF-8 JSON text; nullopt-like discarded value (is_discarded()) on any error.
nlohmann::ordered_json parse(std::string_view text);

} // namespace vorlix::json_text
