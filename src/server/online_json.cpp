#include "server/online_json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json submitted_json(const leaderboard::Submitted& s)
{
    if (!s.ok)
        return { { "ok", false }, { "error", s.error } };
    ordered_json out { { "ok", true }, { "sent", s.sent }, { "best", s.best } };
    if (s.sent)
        out["prev"] = s.prev.value_or(0);
    return out;
}

ordered_json top_json(const leaderboard::TopList& t)
{
    if (!t.ok)
        return { { "ok", false }, { "error", t.error } };
    return {
        { "ok", true },
        { "rows", t.rows },
        { "me", t.me ? ordered_json(*t.me) : ordered_json(nullptr) },
        { "logged", t.logged },
        { "local_best", t.local_best ? ordered_json(*t.local_best) : ordered_json(nullptr) },
        { "stale", t.stale },
    };
}

ordered_json answer_json(const ai::Answer& a)
{
    if (a.ok)
        return { { "ok", true }, { "text", a.text }, { "left", a.left }, { "limit", a.limit } };
    ordered_json out { { "ok", false }, { "error", a.error } };
    if (a.detail) {
        out["detail"] = *a.detail;
        out["limit"] = a.limit;
    }
    return out;
}

} // namespace vorlix::server
