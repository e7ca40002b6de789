#include "server/loaders.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/community.h"
#include "core/games_db.h"
#include "core/hardware.h"
#include "core/libraries.h"
#include "core/steam.h"
#include "platform/utf8.h"
#include "server/games_json.h"
#include "server/server.h"
#include "server/state.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

std::mutex g_sources_mutex;
GameSources g_sources = default_game_sources();

GameSources sources()
{
    std::lock_guard lock(g_sources_mutex);
    return g_sources;
}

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

// A game scan that failed still ends: the front-end shows what was found, and a rescan
// becomes possible. A scan that ran to its end has said so itself, and saying it again
// here could let a newer rescan start while this one still counts as running.
void scan(bool keep)
{
    if (guarded("поиск игр", [keep] { _steam(keep); }))
        return;
    if (!ST().games.load())
        ST().games.store(std::make_shared<const ordered_json>(ordered_json::array()));
    ST().games_done = true;
}

bool has_appid(const ordered_json& g)
{
    if (!g.contains("appid"))
        return false;
    const auto& a = g["appid"];
    return !a.is_null() && !(a.is_number() && a.get<double>() == 0);
}

std::string text(const ordered_json& g, const char* key)
{
    return g.contains(key) && g[key].is_string() ? g[key].get<std::string>() : std::string();
}

// A source that fails, or answers with anything but a list, contributes nothing.
ordered_json list_of(const std::function<ordered_json()>& source)
{
    try {
        if (source) {
            ordered_json list = source();
            if (list.is_array())
                return list;
        }
    } catch (...) {
    }
    return ordered_json::array();
}

} // namespace

GameSources default_game_sources()
{
    GameSources s;
    auto report = [](const std::string& message) { log_error("поиск игр", message); };
    s.steam = [report] { return games_json(steam::installed_games(report)); };
    s.others = [report] { return games_json(libraries::all_other(report)); };
    // The Steam store matcher of other launchers' games plugs in as `store_appid`.
    return s;
}

void set_game_sources(GameSources s)
{
    std::lock_guard lock(g_sources_mutex);
    g_sources = std::move(s);
}

void _hw()
{
    ordered_json info = hardware::detect();
    ordered_json gpu = hardware::main_gpu(info);
    ordered_json cpu = info.contains("cpu") && info["cpu"].is_object() ? info["cpu"] : ordered_json::object();
    auto int_of = [&](const char* key) {
        return cpu.contains(key) && cpu[key].is_number() ? cpu[key].get<int>() : 0;
    };
    auto g = games_db::gpu_score(text(gpu, "name"));
    auto c = games_db::cpu_score(text(cpu, "name"), int_of("threads"), int_of("mhz"));
    auto hardware = std::make_shared<Hardware>();
    hardware->gpu = std::make_shared<const ordered_json>(std::move(gpu));
    hardware->scores = { g.score, c.score };
    hardware->known = { g.known, c.known };
    hardware->hw = std::make_shared<const ordered_json>(std::move(info));
    // One store publishes all four fields: a reader that sees hw sees the rest.
    ST().hardware.store(std::move(hardware));
}

void _steam(bool keep)
{
    GameSources s = sources();
    ordered_json steam = list_of(s.steam);
    if (!keep)
        ST().games.store(std::make_shared<const ordered_json>(steam));

    ordered_json others = list_of(s.others);
    for (auto& g : others) {
        if (!g.is_object() || has_appid(g) || text(g, "id").rfind("epic:Fortnite", 0) == 0 || text(g, "name") == "Fortnite")
            continue;
        // The store look-up (matching other launchers' games to Steam ids) plugs in here.
        if (!s.store_appid)
            continue;
        try {
            auto appid = s.store_appid(text(g, "name"));
            g["appid"] = appid ? ordered_json(*appid) : ordered_json();
        } catch (...) {
            // A failed look-up leaves the entry as it was.
        }
    }

    std::vector<std::pair<std::string, ordered_json>> keyed;
    for (auto* list : { &steam, &others })
        for (auto& g : *list)
            keyed.emplace_back(utf8::lower(text(g, "name")), std::move(g));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ordered_json all = ordered_json::array();
    for (auto& [key, g] : keyed)
        all.push_back(std::move(g));
    ST().games.store(std::make_shared<const ordered_json>(std::move(all)));
    ST().games_done = true;
}

void _community()
{
    community::refresh();
    ST().est_clear();
}

void load()
{
    std::thread([] { guarded("загрузка железа", _hw); }).detach();
    std::thread([] { scan(false); }).detach();
    std::thread([] { guarded("данные сообщества", _community); }).detach();
}

bool rescan()
{
    bool expected = true;
    if (!ST().games_done.compare_exchange_strong(expected, false))
        return false;
    try {
        std::thread([] { scan(true); }).detach();
    } catch (...) {
        ST().games_done = true;  // no thread: no scan runs, so the next rescan may start
        return false;
    }
    return true;
}

} // namespace vorlix::server
