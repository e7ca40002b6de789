// What the assistant function's reply means, whatever the service sent: kept apart from the
// request so it builds without the platform (and for its fuzz target).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorlix::ai {

// The function's answer.
struct Answer {
    std::string text;
    nlohmann::ordered_json left;   // the function's "left", or null
    nlohmann::ordered_json limit;  // the function's "limit", or null
};

// Why no answer came.
struct Refusal {
    std::string error;                  // "login", "limit", ..., "not_deployed", "server", "network"
    std::optional<std::string> detail;  // for an error status of the function
    nlohmann::ordered_json limit;       // the function's "limit" for an error status, or null
};

// The answer, or the refusal, for a reply of `status` with `body` from the function `fn`: a
// success reply that is no JSON is "network", as if no answer had come. (A variant rather than
// the units' std::expected, which the fuzz target's compiler cannot build.)
std::variant<Answer, Refusal> read_reply(int status, std::string_view body, const std::string& fn);

} // namespace vorlix::ai
