// The snapshot as a tree, every part rebuilt on every call (see snapshot_tree.h).
#include "snapshot_tree.h"

#include <nlohmann/json.hpp>
#include <set>

#include "core/base/elevation.h"
#include "core/games/db.h"
#include "core/drivers/gpu_vendor.h"
#include "core/base/settings.h"
#include "core/games/steam.h"
#include "core/tweaks/tweaks.h"
#include "platform/utf8.h"
#include "server/bench/json.h"
#include "server/games/estimates.h"
#include "server/games/json.h"
#include "server/hardware/json.h"
#include "server/server.h"
#include "server/base/state.h"

using nlohmann::ordered_json;

namespace vorlix::test {

using namespace server;

ordered_json snapshot_tree(const State& st)
{
    auto hardware = st.hardware.load();
    // The list and its done flag as one scan left them, read once.
    auto scan = st.games.both();
    const auto& games = scan->list;
    ordered_json settings = st.settings.load();
    estimates::Context ctx = estimate_context(settings, hardware, st.community);

    ordered_json tweaks = ordered_json::array();
    for (const auto& t : tweaks::TWEAKS())
        tweaks.push_back(tweaks::tweak_json(t, st.backup));

    ordered_json s = {
        { "admin", system::is_admin() },
        { "windows", system::IS_WINDOWS() },
        { "ready", hardware != nullptr },
        { "games_ready", games != nullptr },
        { "games_done", scan->done },
        { "has_backup", st.backup.has_changes() },
        { "categories", tweaks::CATEGORIES() },
        { "tweaks", std::move(tweaks) },
        { "presets", steam::presets_json() },
        { "laptop", st.laptop },
        { "settings", settings },
    };
    if (hardware) {
        auto [gpu, cpu] = hardware->scores;
        s["hw"] = hardware_json(hardware->hw);
        s["gpu"] = adapter_json(hardware->gpu);
        // Ratings are whole numbers; they travel as such.
        auto whole = [](double x) {
            return x == static_cast<double>(static_cast<long long>(x)) ? ordered_json(static_cast<long long>(x))
                                                                       : ordered_json(x);
        };
        s["scores"] = { { "gpu", whole(gpu) }, { "cpu", whole(cpu) }, { "gpu_known", hardware->known.first },
            { "cpu_known", hardware->known.second } };
        s["pc_score"] = games_db::pc_score(gpu, cpu);
        s["gpu_vendor"] = gpu_vendor::vendor(hardware->gpu.name);
        s["game_score"] = nullptr;
        auto history = st.history.load();
        if (auto best = bench::best_local(history))
            s["game_score"] = bench::game_score(history[*best]);
        s["weak"] = gpu < 60 || cpu < 65;
        s["ladder"] = games_db::reference_ladder();
        ordered_json advice = ordered_json::array();
        for (const auto& [title, text] : games_db::upgrade_advice(hardware->hw, gpu, cpu))
            advice.push_back({ { "title", title }, { "text", text } });
        s["advice"] = std::move(advice);
        std::set<long long> installed;
        if (games)
            for (const auto& g : *games)
                if (g.appid)
                    installed.insert(*g.appid);
        ordered_json catalog = ordered_json::array();
        for (const auto& row : games_db::GAMES()) {
            bool has = row["appid"].is_number_integer() && installed.count(row["appid"].get<long long>());
            catalog.push_back(
                { { "name", row["name"] }, { "appid", row["appid"] }, { "fps", fps(row, ctx) }, { "installed", has } });
        }
        s["catalog"] = std::move(catalog);
    }
    ordered_json list = ordered_json::array();
    if (games)
        for (const auto& g : *games) {
            ordered_json entry = game_json(g);
            const ordered_json* row = estimates::catalogue_row(g);
            entry["fps"] = row ? fps(*row, ctx) : ordered_json();
            bool steam = g.source == GameSource::Steam;
            entry["launch"] = steam && row && row->contains("launch") ? (*row)["launch"] : ordered_json("");
            list.push_back(std::move(entry));
        }
    s["games"] = std::move(list);
    return s;
}

} // namespace vorlix::test
