// The reader of a POST body: whatever a client sends becomes a JSON object, never a failure,
// so that a route reads missing keys as defaults. Kept apart from the handler so it can be
// fuzzed on its own (fuzz/request_body_fuzz.cpp).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace vorlix::server {

// Whether JSON text nests deeper than `limit` arrays and objects.
bool too_deep(std::string_view text, int limit = 64);

// The body as a JSON object: {} when it is empty, not UTF-8, nested too deep, not JSON or
// not an object.
nlohmann::ordered_json body_object(std::string_view body);

} // namespace vorlix::server
