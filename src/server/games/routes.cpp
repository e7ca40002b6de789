// The games catalogue's routes: the user's own frame-rate figure for a game.
#include "server/games/estimates.h"
#include "server/games/routes.h"
#include "server/base/call.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response post_game_fps(const Call& c)
{
    auto m = record_correction(c.st, c.text("id"), c.number("fps"), c.number("est"));
    if (!m)
        return send(200, ordered_json { { "ok", false } });
    return send(200, ordered_json { { "ok", true }, { "fix", *m } });
}

} // namespace vorlix::server
