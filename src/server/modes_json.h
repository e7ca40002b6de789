// The JSON forms of the recommendations, the game modes and a pro preset, as GET
// /api/bench/recommend and GET /api/game_modes/<id> send them.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/bench_modes.h"
#include "core/pro_presets.h"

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

} // namespace vorlix::server
