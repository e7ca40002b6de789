// The JSON forms of the game config writers' records (CS2 video config, GTA V settings),
// in the key order the front-end receives.
#pragma once

#include <nlohmann/json.hpp>

#include "core/games/cs2_config.h"
#include "core/games/gta_config.h"

namespace vorlix::server {

// {"found": false} or {"found", "path", "running", "res", "aspect", "fullscreen",
// "fps_vs_1080", "changes": [{"key", "label", "old", "new", "same"}], "has_backup"}
nlohmann::ordered_json cs2_status_json(const game_configs::Cs2Status& status);
// {"ok", "changed"} or {"ok", "error"}; a restore: {"ok"} or {"ok", "error"}.
nlohmann::ordered_json cs2_apply_json(const Result<int>& result);
nlohmann::ordered_json cs2_restore_json(const Status& result);

// {"found", "files": [{"path", "name", "kind", "diff", "has_backup"} or {..., "error"}],
// "running"}
nlohmann::ordered_json gta_status_json(const gta_config::GtaStatus& status);
// {"ok", "changed", "files"} or {"ok", "error"}
nlohmann::ordered_json gta_apply_json(const Result<gta_config::GtaApplied>& result);
// {"ok", "count", "error"}
nlohmann::ordered_json gta_restore_json(const gta_config::GtaRestore& result);

} // namespace vorlix::server
