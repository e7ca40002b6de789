#include "server/online/json.h"

#include "server/base/json_values.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json submitted_json(const Result<leaderboard::Submitted>& s)
{
    if (!s)
        return failed_json(s.error().message);
    ordered_json out { { "ok", true }, { "sent", s->sent }, { "best", s->best } };
    if (s->sent)
        out["prev"] = s->prev.value_or(0);
    return out;
}

ordered_json top_json(const Result<leaderboard::TopList>& t)
{
    if (!t)
        return failed_json(t.error().message);
    return {
        { "ok", true },
        { "rows", t->rows },
        { "me", t->me ? ordered_json(*t->me) : ordered_json(nullptr) },
        { "logged", t->logged },
        { "local_best", t->local_best ? ordered_json(*t->local_best) : ordered_json(nullptr) },
        { "stale", t->stale },
    };
}

ordered_json answer_json(const ai::Reply& a)
{
    if (a)
        return { { "ok", true }, { "text", a->text }, { "left", a->left }, { "limit", a->limit } };
    ordered_json out = failed_json(a.error().error);
    if (a.error().detail) {
        out["detail"] = *a.error().detail;
        out["limit"] = a.error().limit;
    }
    return out;
}

} // namespace vorlix::server
