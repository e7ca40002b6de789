// The AI assistant: the conversation and a short summary of the PC forwarded, in the
// signed-in user's name, to the backend's assistant function, which holds the model and
// counts each computer's daily quota.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::settings {
class Store;
}

namespace vorlix::ai {

inline constexpr std::size_t MESSAGES = 16;      // the newest messages sent
inline constexpr std::size_t CONTEXT_MAX = 6000; // characters of the summary sent
inline constexpr const char* DEFAULT_FUNCTION = "ai-chat";

struct Answer {
    bool ok = false;
    std::string text;                    // success only
    std::string error;                   // "login", "limit", ..., "not_deployed", "server", "network"
    std::optional<std::string> detail;   // for an error status of the function
    nlohmann::ordered_json left;         // the function's "left", or null
    nlohmann::ordered_json limit;        // the function's "limit", or null
};

Answer chat(const std::vector<nlohmann::ordered_json>& messages, const std::string& context, settings::Store& settings);

} // namespace vorlix::ai
