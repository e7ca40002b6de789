#include "server/base/loaders.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/online/community.h"
#include "core/games/db.h"
#include "core/hardware/hardware.h"
#include "core/games/libraries.h"
#include "core/games/steam.h"
#include "core/games/steam_store.h"
#include "platform/utf8.h"
#include "server/base/call.h"
#include "server/base/state.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

// A loader's failure must not end the program: it is logged and the loader stops.
// True when the work ran to its end.
bool guarded(const char* heading, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        log_error(heading, std::string("std::exception: ") + e.what());
    } catch (...) {
        log_error(heading, "неизвестное исключение");
    }
    return false;
}

// Starts a game scan on the state's games job. A scan that failed still ends: the
// front-end shows what was found, and a rescan becomes possible.
bool start_scan(State& st, bool keep)
{
    return st.games_job.start(
        [&st, keep](jobs::Context&) {
            if (guarded("поиск игр", [&] { _steam(st, keep); }))
                return;
            auto list = st.games.load();
            st.games.publish(list ? list : std::make_shared<const std::vector<GameEntry>>(), true);
        },
        // Cleared inside the start, before the scan runs: a snapshot taken right after a
        // rescan was accepted never shows the previous scan's "done".
        [&st] { st.games.set_done(false); });
}

// A source that fails contributes nothing.
std::vector<GameEntry> list_of(const std::function<std::vector<GameEntry>()>& source)
{
    try {
        if (source)
            return source();
    } catch (...) {
    }
    return {};
}

} // namespace

GameSources default_game_sources()
{
    GameSources s;
    auto report = [](const std::string& message) { log_error("поиск игр", message); };
    s.steam = [report] { return steam::installed_games(report); };
    s.others = [report] { return libraries::all_other(report); };
    s.store_appid = [](steam_store::Store& store, const std::string& name) { return store.match_appid(name); };
    return s;
}

void _hw(State& st)
{
    auto hardware = std::make_shared<hardware::Hardware>();
    hardware->hw = hardware::detect();
    hardware->gpu = games_db::main_gpu(hardware->hw);
    const auto& cpu = hardware->hw.cpu;
    auto g = games_db::gpu_score(hardware->gpu.name);
    auto c = games_db::cpu_score(cpu ? cpu->name : std::string(), static_cast<int>(cpu && cpu->threads ? *cpu->threads : 0),
        static_cast<int>(cpu && cpu->mhz ? *cpu->mhz : 0));
    hardware->scores = { g.score, c.score };
    hardware->known = { g.known, c.known };
    // One store publishes all four fields: a reader that sees hw sees the rest.
    st.hardware.store(std::move(hardware));
}

void _steam(State& st, bool keep)
{
    const GameSources& s = st.sources;
    std::vector<GameEntry> steam = list_of(s.steam);
    if (!keep)
        st.games.store(std::make_shared<const std::vector<GameEntry>>(steam));

    std::vector<GameEntry> others = list_of(s.others);
    for (auto& g : others) {
        bool has_appid = g.appid && *g.appid != 0;
        if (has_appid || g.id.rfind("epic:Fortnite", 0) == 0 || g.name == "Fortnite")
            continue;
        // The store look-up (matching other launchers' games to Steam ids) plugs in here.
        if (!s.store_appid)
            continue;
        try {
            g.appid = s.store_appid(st.store, g.name);
        } catch (...) {
            // A failed look-up leaves the entry as it was.
        }
    }

    std::vector<std::pair<std::string, GameEntry>> keyed;
    for (auto* list : { &steam, &others })
        for (auto& g : *list)
            keyed.emplace_back(utf8::lower(g.name), std::move(g));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto all = std::make_shared<std::vector<GameEntry>>();
    all->reserve(keyed.size());
    for (auto& [key, g] : keyed)
        all->push_back(std::move(g));
    // The list and its end in one step.
    st.games.publish(std::move(all), true);
}

void _community(State& st)
{
    st.community.refresh();
    st.est_clear();
}

void load(State& st)
{
    st.own_thread([&st] { guarded("загрузка железа", [&] { _hw(st); }); });
    start_scan(st, false);
    st.own_thread([&st] { guarded("данные сообщества", [&] { _community(st); }); });
}

bool rescan(State& st)
{
    // Before the first scan has ended there is nothing to scan again: the start-up scan
    // still runs, or has not started yet.
    if (!st.games.done())
        return false;
    return start_scan(st, true);
}

} // namespace vorlix::server
