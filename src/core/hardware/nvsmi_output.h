// The answer of nvidia-smi's CSV query (no header, no units): outside input, parsed here
// alone so that the fuzzer can reach it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vorlix::nvsmi {

// The first line split at commas into exactly five trimmed fields; a field of digits with
// at most one decimal point is a number, anything else ("[N/A]", "-1") null. Nullopt when
// the first line does not have five fields.
std::optional<std::array<std::optional<double>, 5>> parse_line(std::string_view output);

} // namespace vorlix::nvsmi
