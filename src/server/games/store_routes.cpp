// The Steam store's routes: the search box and the estimate of any Steam game.
#include "common/url.h"
#include "core/games/db.h"
#include "core/games/steam_store.h"
#include "platform/utf8.h"
#include "server/games/estimates.h"
#include "server/base/query.h"
#include "server/games/routes.h"
#include "server/base/call.h"
#include "server/games/store_json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json estimate(State& st, long long appid)
{
    if (auto cached = st.est_get(appid))
        return *cached;
    auto ctx = estimate_context(st);
    ordered_json answer;
    if (const auto* row = games_db::game_by_appid(appid)) {
        answer = { { "fps", fps(*row, ctx) }, { "source", "db" } };
    } else {
        auto g = st.store.game_from_req(appid);
        if (!g)
            return { { "fps", nullptr }, { "error", "net" } };
        answer = { { "fps", g->base ? fps(store_game_json(*g), ctx) : ordered_json() },
            { "source", g->base ? ordered_json(g->source) : ordered_json() },
            { "name", g->name ? ordered_json(*g->name) : ordered_json() }, { "req_gpu", g->req_gpu },
            { "req_cpu", g->req_cpu } };
    }
    // Before the hardware is known the estimate is null, which must not stick.
    if (ctx.hardware)
        st.est_put(appid, answer);
    return answer;
}

http::Response get_search(const Call& c)
{
    std::string q = query_value(c.query, "q");
    // Two or more characters (not bytes) before the store is asked.
    if (utf8::characters(q) < 2)
        return send(200, ordered_json::array());
    return send(200, search_json(steam_store::search(c.st.services, q)));
}

http::Response get_estimate(const Call& c)
{
    std::string id = c.path.substr(c.path.rfind('/') + 1);
    bool digits = !id.empty() && id.size() <= 18 && id.find_first_not_of("0123456789") == std::string::npos;
    if (!digits)
        return send(400, ordered_json { { "error", "bad appid" } });
    return send(200, estimate(c.st, std::stoll(id)));
}

} // namespace vorlix::server
