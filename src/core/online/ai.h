// The AI assistant: the conversation and a short summary of the PC forwarded, in the
// signed-in user's name, to the backend's assistant function, which holds the model and
// counts each computer's daily quota.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/online/ai_text.h"
#include "core/online/hwid.h"
#include "core/online/service.h"

namespace vorlix::ai {

inline constexpr std::size_t MESSAGES = 16;      // the newest messages sent
inline constexpr std::size_t CONTEXT_MAX = 6000; // characters of the summary sent
inline constexpr const char* DEFAULT_FUNCTION = "ai-chat";

// What a question to the assistant brings back. Its failure is a Refusal rather than an
// Error: besides its keyword it carries the function's detail line and the limit it named.
using Reply = std::expected<Answer, Refusal>;

// The assistant's way to its function: the service and the user through `online`, the PC's
// id from `hwid`; both must outlive it. The state holds the program's one.
class Assistant {
public:
    Assistant(online::Connection& online, hwid::Id& hwid);

    // The answer, or why none came: "login" (nobody signed in, nothing sent), "network" (no
    // reply), or what the function's reply says.
    Reply chat(const std::vector<nlohmann::ordered_json>& messages, const std::string& context) const;

private:
    online::Connection& m_online;
    hwid::Id& m_hwid;
};

} // namespace vorlix::ai
