// The JSON form of a startup entry, in the key order the front-end receives.
#pragma once

#include <nlohmann/json.hpp>

#include "core/tweaks/startup.h"

namespace vorlix::server {

// {"id", "src", "name", "cmd", "path", "enabled", "admin", "target", "company", "desc",
// "exists", "label", "kind", "impact", "impact_text"}
nlohmann::ordered_json startup_item_json(const startup::StartupItem& item);

} // namespace vorlix::server
