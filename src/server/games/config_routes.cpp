// The game config routes: Counter-Strike 2's video config and the restore of GTA V's
// settings (writing GTA V's settings is a step of the game modes).
#include "core/games/cs2_config.h"
#include "core/games/gta_config.h"
#include "server/games/config_json.h"
#include "server/games/routes.h"

namespace vorlix::server {

http::Response get_cfg_cs2(const Call&)
{
    auto status = game_configs::cs2_status("pro");
    if (!status)
        throw RouteFailure("Конфиг CS2: " + status.error().message);
    return send(200, cs2_status_json(*status));
}

http::Response post_cfg_cs2_apply(const Call& c)
{
    std::string mode = c.text("mode");
    return send(200, cs2_apply_json(game_configs::cs2_apply(mode.empty() ? "pro" : mode)));
}

http::Response post_cfg_cs2_restore(const Call&)
{
    return send(200, cs2_restore_json(game_configs::cs2_restore()));
}

http::Response post_cfg_gta_restore(const Call&)
{
    return send(200, gta_restore_json(gta_config::restore()));
}

} // namespace vorlix::server
