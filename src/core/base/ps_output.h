// The reader of what a PowerShell pipeline printed through ConvertTo-Json: outside text that
// may be empty, cut off or mixed with error messages. Kept apart from the command runner so it
// can be fuzzed on its own (fuzz/ps_json_fuzz.cpp).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace vorlix::system {

// Always a JSON array: [] for empty, blank or non-JSON text; an array as printed; any other
// value (PowerShell prints a lone object for a pipeline of one) as a list of that one value.
nlohmann::ordered_json _ps_json_parse(std::string_view output);

} // namespace vorlix::system
