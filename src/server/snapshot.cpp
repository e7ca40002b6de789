// GET /api/state: the front-end's start-up snapshot, written straight into one string. The
// tweak states (registry reads), the flags and the settings are read on every request; the
// rest changes only when a loader publishes, the estimates' settings change, a benchmark is
// saved or the community figures arrive, and is kept as ready bytes until one of those.
#include <atomic>
#include <nlohmann/json.hpp>
#include <set>

#include "common/json_text.h"
#include "core/online/community.h"
#include "core/base/elevation.h"
#include "core/games/db.h"
#include "core/drivers/gpu_vendor.h"
#include "core/base/settings.h"
#include "core/games/steam.h"
#include "core/tweaks/tweaks.h"
#include "server/bench/json.h"
#include "server/games/estimates.h"
#include "server/games/json.h"
#include "server/hardware/json.h"
#include "server/base/json_writer.h"
#include "server/server.h"
#include "server/base/state.h"

using nlohmann::ordered_json;

namespace vorlix::server {

// What the kept part was written from. The pointers are held, so a new value published
// later can never be taken for the one the bytes came from.
struct SnapshotParts {
    std::shared_ptr<const hardware::Hardware> hardware;
    std::shared_ptr<const std::vector<GameEntry>> games;
    std::shared_ptr<const void> community;
    unsigned long long history = 0;
    double calib_gpu = 1, calib_cpu = 1;
    std::map<std::string, double, std::less<>> fps_fix;
    // The keys from "hw" (or "games" before the hardware is known) to the end, each after
    // ", ", without the closing brace.
    std::string tail;
};

namespace {

bool same_inputs(const SnapshotParts& p, const std::shared_ptr<const hardware::Hardware>& hardware,
    const std::shared_ptr<const std::vector<GameEntry>>& games, const std::shared_ptr<const void>& community,
    unsigned long long history, const settings::View& view)
{
    return p.hardware == hardware && p.games == games && p.community == community && p.history == history
        && p.calib_gpu == view.calib_gpu && p.calib_cpu == view.calib_cpu && p.fps_fix == view.fps_fix;
}

// The fixed text of every tweak up to its "applied" value, and of the other fixed keys.
struct FixedParts {
    std::vector<std::string> tweak_heads;
    std::string categories;
    std::string presets;
};

const FixedParts& fixed()
{
    static const FixedParts parts = [] {
        FixedParts p;
        for (const auto& t : tweaks::TWEAKS()) {
            std::string head;
            JsonWriter w(head);
            w.begin_object();
            w.member("id", t.id);
            w.member("title", t.title);
            w.member("desc", t.desc);
            w.member("category", t.category);
            w.member("risk", t.risk);
            w.member("warning", t.warning);
            w.member("reboot", t.reboot);
            w.key("tags");
            w.begin_array();
            if (auto it = tweaks::AUTO_TAGS().find(t.id); it != tweaks::AUTO_TAGS().end())
                for (const auto& tag : it->second)
                    w.value(tag);
            w.end_array();
            w.key("impact");
            auto impact = tweaks::IMPACT().find(t.category);
            w.value(impact == tweaks::IMPACT().end() ? std::string_view() : std::string_view(impact->second));
            w.key("applied");
            p.tweak_heads.push_back(std::move(head));
        }
        JsonWriter(p.categories).value(ordered_json(tweaks::CATEGORIES()));
        JsonWriter(p.presets).value(steam::presets_json());
        return p;
    }();
    return parts;
}

std::shared_ptr<const SnapshotParts> write_parts(const std::shared_ptr<const hardware::Hardware>& hardware,
    const std::shared_ptr<const std::vector<GameEntry>>& games, std::shared_ptr<const void> community,
    unsigned long long history, const ordered_json& settings, const community::Figures& figures,
    const bench::History& bench_history)
{
    auto parts = std::make_shared<SnapshotParts>();
    parts->hardware = hardware;
    parts->games = games;
    parts->community = std::move(community);
    parts->history = history;
    estimates::Context ctx = estimate_context(settings, hardware, figures);
    parts->calib_gpu = ctx.factors.first;
    parts->calib_cpu = ctx.factors.second;
    parts->fps_fix = ctx.fps_fix;

    std::string& out = parts->tail;
    out.reserve(64 * 1024);
    JsonWriter w(out);
    w.resume_object();
    if (hardware) {
        auto [gpu, cpu] = hardware->scores;
        w.member("hw", hardware_json(hardware->hw));
        w.member("gpu", adapter_json(hardware->gpu));
        // Ratings are whole numbers; they travel as such.
        auto whole = [&w](double x) {
            if (x == static_cast<double>(static_cast<long long>(x)))
                w.value(static_cast<long long>(x));
            else
                w.value(x);
        };
        w.key("scores");
        w.begin_object();
        w.key("gpu");
        whole(gpu);
        w.key("cpu");
        whole(cpu);
        w.member("gpu_known", hardware->known.first);
        w.member("cpu_known", hardware->known.second);
        w.end_object();
        w.member("pc_score", games_db::pc_score(gpu, cpu));
        w.member("gpu_vendor", gpu_vendor::vendor(hardware->gpu.name));
        w.key("game_score");
        auto results = bench_history.load();
        if (auto best = bench::best_local(results))
            w.value(bench::game_score(results[*best]));
        else
            w.null();
        w.member("weak", gpu < 60 || cpu < 65);
        w.member("ladder", games_db::reference_ladder());
        w.key("advice");
        w.begin_array();
        for (const auto& [title, text] : games_db::upgrade_advice(hardware->hw, gpu, cpu)) {
            w.begin_object();
            w.member("title", title);
            w.member("text", text);
            w.end_object();
        }
        w.end_array();
        std::set<long long> installed;
        if (games)
            for (const auto& g : *games)
                if (g.appid)
                    installed.insert(*g.appid);
        w.key("catalog");
        w.begin_array();
        static const ordered_json NONE;
        for (const auto& row : games_db::GAMES()) {
            auto name = row.find("name");
            auto appid = row.find("appid");
            bool has = appid != row.end() && appid->is_number_integer() && installed.count(appid->get<long long>());
            w.begin_object();
            w.member("name", name != row.end() ? *name : NONE);
            w.member("appid", appid != row.end() ? *appid : NONE);
            w.member("fps", fps(row, ctx));
            w.member("installed", has);
            w.end_object();
        }
        w.end_array();
    }
    w.key("games");
    w.begin_array();
    if (games)
        for (const auto& g : *games) {
            // The entry's own keys come as a tree; "fps" and "launch" take their places in it
            // (after them, unless the entry already has one).
            ordered_json entry = game_json(g);
            const ordered_json* row = estimates::catalogue_row(g);
            entry["fps"] = row ? fps(*row, ctx) : ordered_json();
            bool steam = g.source == GameSource::Steam;
            entry["launch"] = steam && row && row->contains("launch") ? (*row)["launch"] : ordered_json("");
            w.value(entry);
        }
    w.end_array();
    return parts;
}

} // namespace

std::string snapshot_text(const State& st)
{
    // Each input read once, so that one reply never mixes two states; the counts before the
    // values they count, so a change during the request makes the next one write again.
    unsigned long long history = st.history.generation();
    auto community = st.community.token();
    auto hardware = st.hardware.load();
    auto scan = st.games.both();
    ordered_json settings = st.settings.load();
    settings::View view = settings::view(settings);

    auto parts = st.snapshot_parts.load();
    if (!parts || !same_inputs(*parts, hardware, scan->list, community, history, view)) {
        parts = write_parts(hardware, scan->list, std::move(community), history, settings, st.community, st.history);
        st.snapshot_parts.store(parts);
    }

    const FixedParts& f = fixed();
    std::string out;
    out.reserve(st.snapshot_size.load(std::memory_order_relaxed) + 4096);
    JsonWriter w(out);
    w.begin_object();
    w.member("admin", system::is_admin());
    w.member("windows", system::IS_WINDOWS());
    w.member("ready", hardware != nullptr);
    w.member("games_ready", scan->list != nullptr);
    w.member("games_done", scan->done);
    w.member("has_backup", st.backup.has_changes());
    w.key("categories");
    w.raw_value(f.categories);
    w.key("tweaks");
    w.begin_array();
    const auto& all = tweaks::TWEAKS();
    for (size_t i = 0; i < all.size(); ++i) {
        w.open_object_at_key(f.tweak_heads[i]);
        w.value(all[i].is_applied(&st.backup));
        w.member("revertible", all[i].can_revert(st.backup));
        w.end_object();
    }
    w.end_array();
    w.key("presets");
    w.raw_value(f.presets);
    w.member("laptop", st.laptop);
    w.member("settings", settings);
    out.append(parts->tail);
    out += '}';
    st.snapshot_size.store(out.size(), std::memory_order_relaxed);
    return out;
}

ordered_json snapshot(const State& st)
{
    return json_text::parse(snapshot_text(st));
}

} // namespace vorlix::server
