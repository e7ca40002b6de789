// The JSON form of the journal's changes as the user reads them (GET /api/journal).
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "core/tweaks/tweaks.h"

namespace vorlix::server {

// {"changes": [{"kind", "id", "title", "at", "undo"}, ...]}: "kind" is "tweak",
// "game_profile" or "value"; "at" is seconds since 1970 (UTC) or null when not known.
nlohmann::ordered_json journal_json(const std::vector<tweaks::JournalChange>& changes);

} // namespace vorlix::server
