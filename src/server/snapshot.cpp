// GET /api/state: the front-end's start-up snapshot, rebuilt on every request from what
// the loaders have published so far. It reads the registry for every tweak.
#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "core/system.h"
#include "core/tweaks.h"
#include "server/server.h"
#include "server/state.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json snapshot()
{
    State& st = ST();
    auto hw = st.hw();
    auto games = st.games.load();

    ordered_json tweaks = ordered_json::array();
    for (const auto& t : tweaks::TWEAKS())
        tweaks.push_back(tweaks::tweak_json(t, st.backup));

    ordered_json s = {
        { "admin", system::is_admin() },
        { "windows", system::IS_WINDOWS() },
        { "ready", hw != nullptr },
        { "games_ready", games != nullptr },
        { "games_done", st.games_done.load() },
        { "has_backup", st.backup.has_changes() },
        { "categories", tweaks::CATEGORIES() },
        { "tweaks", std::move(tweaks) },
        { "presets", ordered_json::object() },
        { "laptop", st.laptop },
        { "settings", settings::load() },
    };
    // The hardware keys ("hw" to "catalog") join here once detection is published.
    s["games"] = games && games->is_array() ? *games : ordered_json::array();
    return s;
}

} // namespace vorlix::server
