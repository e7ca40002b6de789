// What the assistant function's reply means, whatever the service sent: kept apart from the
// request so it builds without the platform (and for its fuzz target).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix::ai {

struct Answer {
    bool ok = false;
    std::string text;                    // success only
    std::string error;                   // "login", "limit", ..., "not_deployed", "server", "network"
    std::optional<std::string> detail;   // for an error status of the function
    nlohmann::ordered_json left;         // the function's "left", or null
    nlohmann::ordered_json limit;        // the function's "limit", or null
};

// The answer for a reply of `status` with `body` from the function `fn`; nullopt-free: a
// success reply that is no JSON is "network", as if no answer had come.
Answer read_reply(int status, std::string_view body, const std::string& fn);

} // namespace vorlix::ai
