// The JSON forms of the recommendations, the game modes, an applied mode and a pro preset,
// as GET /api/bench/recommend, GET /api/game_modes/<id> and POST /api/game_mode/apply send them.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "core/games/mode_rules.h"
#include "core/games/modes.h"
#include "core/games/pro_presets.h"

namespace vorlix::server {

// {"hz", "w", "h"}
nlohmann::ordered_json monitor_json(const bench::Display& monitor);
// {"preset", "fps", "target", "res", "upscale", "competitive", "kind", "enough", "table", "tips"}
// added to `into` in that order.
void add_recommendation(nlohmann::ordered_json& into, const bench::Recommendation& r);
// {"kind", "target", "modes": [{"id", "title", "icon", "fps", "win", "desc", "settings", "ok"}]}
nlohmann::ordered_json modes_json(const bench::Modes& m);
// The preset's rows as [name, value, kind, note] lists.
nlohmann::ordered_json pro_rows_json(const pro_presets::Preset& p);
// {"id", "name", "appid", "source", recommendation keys..., "pro"?: {"key", "source", "url",
// "settings", "f1080", "f1440"}}
nlohmann::ordered_json recommended_json(const game_modes::Recommended& r);
// {"monitor", "games", "calib"}; `calib` is the settings' value as it is (null when absent).
nlohmann::ordered_json recommendations_json(
    const bench::Display& monitor, const std::vector<game_modes::Recommended>& games, const nlohmann::ordered_json& calib);
// The keys of modes_json, then {"res", "hz", "source", "fix", "community", "cs2",
// "cs2_running", "gta", "gta_running", "gta_files", "gta_backup", "gta_status"}.
nlohmann::ordered_json game_modes_json(const game_modes::GameModes& m);
// {"ok", "done", "errors"}
nlohmann::ordered_json applied_json(const game_modes::Applied& a);

} // namespace vorlix::server
