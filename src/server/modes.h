// The recommendations and game modes of the installed games: the rules of bench_modes over
// the estimates the user sees, the store estimates, the pro presets, the monitor and, for
// Counter-Strike 2 and GTA V, what their own config files say.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "server/state.h"

namespace vorlix::server {

// {"monitor", "games": [{"id", "name", "appid", "source", recommendation keys..., "pro"?}],
// "calib"}; games without an estimate are left out. `target` absent or 0: each game's own.
nlohmann::ordered_json recommendations(State& st, std::optional<long long> target = std::nullopt);

// (FpsEstimate, "db") from the games database, else the store estimate of the game's appid
// with its source; (null, null) without either.
std::pair<nlohmann::ordered_json, nlohmann::ordered_json> game_fps_base(State& st, const GameEntry& game);

// The modes of one installed game with its config files' state, or {"error"}. Besides the
// keys of the modes, "gta_status" lists each GTA V settings file with its differences.
nlohmann::ordered_json game_modes(State& st, const std::string& id);

// POST /api/game_mode/apply: {"ok", "done", "errors"} or {"ok": false, "error"}.
nlohmann::ordered_json apply_game_mode(State& st, const std::string& id, const std::string& mode, const std::string& win,
    const std::string& exe);

} // namespace vorlix::server
