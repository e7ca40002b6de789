// The leaderboard and the AI assistant: thin adapters over their units, which reach the
// backend through the signed-in session.
#include "core/online/ai.h"
#include "core/online/leaderboard.h"
#include "server/online/ai_context.h"
#include "server/online/json.h"
#include "server/online/routes.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_leaderboard(const Call& c)
{
    bool force = c.target.find("force") != std::string::npos;
    return send(200, top_json(c.st.leaderboard.top(force, c.st.history.load())));
}

http::Response post_leaderboard_submit(const Call& c)
{
    return send(200, submitted_json(c.st.leaderboard.submit(std::nullopt, c.st.history.load())));
}

http::Response post_ai_chat(const Call& c)
{
    std::vector<ordered_json> messages;
    if (const auto& list = c.field("messages"); list.is_array())
        for (const auto& m : list)
            if (m.is_object())
                messages.push_back(m);
    return send(200, answer_json(c.st.assistant.chat(messages, ai_context(c.st))));
}

} // namespace vorlix::server
