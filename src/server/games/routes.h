// The games' routes (estimates and corrections, the library and a game's page, game configs,
// modes, the store); server/routes.cpp puts them in the tables at their place in the matching order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/base/call.h"

namespace vorlix::server {

// The games catalogue's estimates.
http::Response post_game_fps(const Call& c);
// The game library: artwork, Steam actions, launching, the per-game Windows profile, rescans.
http::Response get_image(const Call& c);
http::Response get_game_detail(const Call& c);
// The picture an Xbox game's package ships in its folder: /api/art/<game id>/<cover or hero>.
http::Response get_game_art(const Call& c);
nlohmann::ordered_json game_detail(const State& st, const std::string& id);
http::Response post_steam(const Call& c);
http::Response post_launch(const Call& c);
http::Response post_game_preset(const Call& c);
http::Response post_game_reset(const Call& c);
http::Response post_games_rescan(const Call& c);
// The game configs: Counter-Strike 2's video config, the restore of GTA V's settings.
http::Response get_cfg_cs2(const Call& c);
http::Response post_cfg_cs2_apply(const Call& c);
http::Response post_cfg_cs2_restore(const Call& c);
http::Response post_cfg_gta_restore(const Call& c);
// Recommendations and game modes: the advised preset per game, one game's modes, applying one.
http::Response get_bench_recommend(const Call& c);
http::Response get_game_modes(const Call& c);
http::Response post_game_mode_apply(const Call& c);
// The Steam store: the search box, any Steam game's estimate, and the news and the updates
// from the outside web services.
http::Response get_search(const Call& c);
http::Response get_estimate(const Call& c);
// The estimate answer of a Steam appid (cached in the state once the hardware is known).
nlohmann::ordered_json estimate(State& st, long long appid);

} // namespace vorlix::server
