#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/community.h"
#include "core/settings.h"
#include "core/system.h"
#include "server/estimates.h"
#include "server/loaders.h"
#include "server/server.h"
#include "server/state.h"
#include "api_support.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

double now()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

// A row whose raw estimate on 100/100 is exactly 100 at 1080p and 80 at 1440p.
const ordered_json ROW = ordered_json::parse(R"({"name": "Тест Игра", "appid": 999001, "base": 100, "cpu": 0.6, "ram": 8, "vram": 4})");

struct FixturePc {
    FixturePc(double gpu = 100, double cpu = 100)
    {
        std::error_code ec;
        fs::remove(settings::SETTINGS_FILE(), ec);
        community::reset();
        auto h = std::make_shared<server::Hardware>();
        h->hw.cpu = hardware::Cpu { "AMD Ryzen 5 5600X 6-Core Processor", 6, 12, 3700 };
        h->hw.gpus = { { "NVIDIA GeForce RTX 3060", 12.0, "31.0" } };
        h->hw.ram = { 16, 2, 3200 };
        h->gpu = h->hw.gpus[0];
        h->scores = { gpu, cpu };
        h->known = { true, true };
        st.hardware.store(h);
    }
    ~FixturePc() { community::reset(); }
    server::State st;
};

ordered_json fps_now(const server::State& st, const ordered_json& row)
{
    return server::fps(row, server::estimate_context(st));
}

} // namespace

TEST(Community, FactorWeighsTheReports)
{
    community::set_stats({ { 1, { 1, 1.3 } }, { 2, { 100, 2.5 } }, { 3, { 10, 0.2 } }, { 4, { 0, 1.5 } } }, now());
    struct Case {
        std::optional<long long> appid;
        std::optional<double> k;
        long long n;
    };
    const Case cases[] = { { 1, 1.1, 1 }, { 2, 1.6, 100 }, { 3, 0.6, 10 }, { 4, std::nullopt, 0 }, { 5, std::nullopt, 0 },
        { 0, std::nullopt, 0 }, { std::nullopt, std::nullopt, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appid.value_or(-1));
        auto [k, n] = community::factor(c.appid);
        ASSERT_EQ(k.has_value(), c.k.has_value());
        if (k) {
            EXPECT_NEAR(*k, *c.k, 1e-9);
        }
        EXPECT_EQ(n, c.n);
    }
    community::reset();
}

TEST(Community, RefreshUsesAFreshCacheAndFetchesAStaleOne)
{
    int fetches = 0;
    community::set_fetch([&]() -> std::optional<ordered_json> {
        ++fetches;
        return ordered_json::parse(R"([{"appid": 730, "n": 4, "med": 1.2}, {"appid": 570, "n": 3, "med": 0}, {"appid": 440, "n": 2, "med": null}])");
    });
    community::reset();
    ASSERT_TRUE(system::write_json(community::CACHE(), { { "t", now() - 60 }, { "stats", { { "730", { { "n", 2 }, { "med", 1.5 } } } } } }));
    community::refresh();
    EXPECT_EQ(fetches, 0) << "a cache younger than six hours is used as it is";
    EXPECT_EQ(community::factor(730).second, 2);

    community::reset();
    ASSERT_TRUE(system::write_json(community::CACHE(), { { "t", now() - community::TTL - 1 }, { "stats", ordered_json::object() } }));
    community::refresh();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(community::factor(730).second, 4);
    EXPECT_FALSE(community::factor(570).first) << "rows with med 0 or null are dropped";
    EXPECT_FALSE(community::factor(440).first);
    auto cache = ordered_json::parse(test::read_file(community::CACHE()));
    EXPECT_EQ(cache["stats"], ordered_json::parse(R"({"730": {"n": 4, "med": 1.2}})"));

    community::set_fetch([&]() -> std::optional<ordered_json> { return std::nullopt; });
    community::set_stats({ { 730, { 4, 1.2 } } }, 1);
    community::refresh();
    EXPECT_EQ(community::factor(730).second, 4) << "a failed fetch keeps what was loaded";
    community::set_fetch(nullptr);
    community::reset();
}

TEST(Estimates, Layers)
{
    {
        server::State fresh;
        EXPECT_TRUE(fps_now(fresh, ROW).is_null()) << "no estimate before the hardware is known";
    }
    FixturePc pc;
    EXPECT_EQ(fps_now(pc.st, ROW), ordered_json::parse(R"({"1080": 100, "1440": 80, "verdict": ["Отлично", "#3fb950"]})"));

    community::set_stats({ { 999001, { 1, 1.3 } } }, now());
    EXPECT_EQ(fps_now(pc.st, ROW), ordered_json::parse(R"({"1080": 110, "1440": 88, "verdict": ["Отлично", "#3fb950"], "community": 1})"));

    ASSERT_TRUE(settings::update({ { "fps_fix", { { "999001", 1.2 } } } }));
    EXPECT_EQ(fps_now(pc.st, ROW), ordered_json::parse(R"({"1080": 120, "1440": 96, "verdict": ["Отлично", "#3fb950"], "fixed": true})"))
        << "the user's own correction wins over the community's";

    ordered_json no_appid = ROW;
    no_appid["appid"] = nullptr;
    no_appid["base"] = 61;
    ASSERT_TRUE(settings::update({ { "fps_fix", { { "тест игра", 0.5 } } } }));
    auto half = fps_now(pc.st, no_appid);
    EXPECT_EQ(half["1080"], 30) << "30.5 rounds to the even neighbour";
    EXPECT_EQ(half["verdict"][0], "Играбельно") << "judged on 30.5";
    EXPECT_EQ(server::fix_key(no_appid), "тест игра");

    ASSERT_TRUE(settings::update({ { "fps_fix", ordered_json::object() }, { "calib", { { "gpu", 0.5 }, { "cpu", 0.5 } } } }));
    community::reset();
    EXPECT_EQ(fps_now(pc.st, ROW)["1080"], 50) << "the calibration scales both ratings";
}

TEST(Estimates, TheCorrectionRoute)
{
    FixturePc pc;
    pc.st.games.store(std::make_shared<const ordered_json>(
        ordered_json::parse(R"([{"id": "steam:999001", "source": "steam", "appid": 999001, "name": "Тест Игра"}])")));
    pc.st.est_put(1, ordered_json::object());
    struct Step {
        ordered_json body;
        ordered_json reply;
    };
    const Step steps[] = {
        { { { "id", "steam:999001" }, { "fps", 90 }, { "est", 60 } }, ordered_json::parse(R"({"ok": true, "fix": 1.5})") },
        { { { "id", "steam:999001" }, { "fps", 90 }, { "est", 90 } }, ordered_json::parse(R"({"ok": true, "fix": 1.5})") },
        { { { "id", "steam:999001" }, { "fps", 500 }, { "est", 50 } }, ordered_json::parse(R"({"ok": true, "fix": 3.0})") },
        { { { "id", "steam:1" }, { "fps", 90 }, { "est", 60 } }, ordered_json::parse(R"({"ok": false})") },
        { { { "id", "steam:999001" }, { "fps", 0 }, { "est", 60 } }, ordered_json::parse(R"({"ok": false})") },
        { { { "id", "steam:999001" }, { "fps", "abc" }, { "est", 60 } }, ordered_json::parse(R"({"ok": false})") },
        { { { "id", "steam:999001" }, { "fps", 60 }, { "est", -1 } }, ordered_json::parse(R"({"ok": false})") },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.body.dump());
        EXPECT_EQ(test::post_json(pc.st, "/api/game_fps", s.body), s.reply);
    }
    EXPECT_EQ(settings::load()["fps_fix"], ordered_json::parse(R"({"999001": 3.0})"));
    EXPECT_FALSE(pc.st.est_get(1)) << "the estimate cache is cleared";
}

TEST(Snapshot, HardwareKeysAndGames)
{
    FixturePc pc(59.9, 80);
    pc.st.games.store(std::make_shared<const ordered_json>(ordered_json::parse(R"([
        {"id": "steam:730", "source": "steam", "appid": 730, "name": "Counter-Strike 2"},
        {"id": "gog:1", "source": "gog", "appid": 570, "name": "Dota 2"},
        {"id": "epic:x", "source": "epic", "appid": null, "name": "Valorant"}])")));
    auto s = server::snapshot(pc.st);
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "admin", "windows", "ready", "games_ready", "games_done", "has_backup", "categories",
                        "tweaks", "presets", "laptop", "settings", "hw", "gpu", "scores", "pc_score", "gpu_vendor", "game_score",
                        "weak", "ladder", "advice", "catalog", "games" }));
    EXPECT_EQ(s["ready"], true);
    EXPECT_EQ(s["gpu_vendor"], "nvidia");
    EXPECT_EQ(s["weak"], true) << "GPU 59.9 is below 60";
    EXPECT_TRUE(s["game_score"].is_null());
    EXPECT_EQ(s["catalog"].size(), 201u);
    EXPECT_EQ(s["catalog"][0]["name"], "Counter-Strike 2");
    EXPECT_EQ(s["catalog"][0]["installed"], true);
    EXPECT_EQ(s["catalog"][2]["name"], "Valorant");
    EXPECT_EQ(s["catalog"][2]["installed"], false) << "a row without appid is never installed";
    EXPECT_EQ(s["games"][0]["launch"], "-novid +fps_max 0");
    EXPECT_EQ(s["games"][1]["launch"], "") << "not a Steam entry";
    EXPECT_TRUE(s["games"][0]["fps"].is_object());
    EXPECT_TRUE(s["games"][2]["fps"].is_object()) << "found by its lower-case name";
}

TEST(Snapshot, WeakBoundaries)
{
    struct Case {
        double gpu, cpu;
        bool weak;
    };
    for (const auto& c : { Case { 60, 65, false }, Case { 59.9, 80, true }, Case { 100, 64.9, true } }) {
        FixturePc pc(c.gpu, c.cpu);
        EXPECT_EQ(server::snapshot(pc.st)["weak"], c.weak) << c.gpu << "/" << c.cpu;
    }
}

TEST(Loaders, GamesMergedSortedAndLookedUp)
{
    std::vector<std::string> looked_up;
    server::State st({
        [] { return ordered_json::parse(R"([{"id": "steam:1", "source": "steam", "appid": 1, "name": "Alpha"},
                                            {"id": "steam:2", "source": "steam", "appid": 2, "name": "beta"}])"); },
        [] { return ordered_json::parse(R"([{"id": "gog:9", "source": "gog", "appid": null, "name": "alpha"},
                                            {"id": "epic:Fortnite", "source": "epic", "appid": null, "name": "Fortnite Battle"},
                                            {"id": "xbox:f", "source": "xbox", "appid": null, "name": "Fortnite"},
                                            {"id": "gog:3", "source": "gog", "appid": 5, "name": "Gamma"}])"); },
        [&](const std::string& name) -> std::optional<long long> {
            looked_up.push_back(name);
            return 77;
        },
    });
    EXPECT_FALSE(server::rescan(st)) << "no rescan before the first scan has finished";
    server::_steam(st, false);
    auto games = st.games.load();
    ASSERT_TRUE(games);
    std::vector<std::string> ids;
    for (const auto& g : *games)
        ids.push_back(g["id"].get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string> { "steam:1", "gog:9", "steam:2", "xbox:f", "epic:Fortnite", "gog:3" }))
        << "by lower-case name, Steam first among equals";
    EXPECT_EQ(looked_up, (std::vector<std::string> { "alpha" })) << "Fortnite and entries with an appid are not looked up";
    EXPECT_EQ((*games)[1]["appid"], 77);
    EXPECT_TRUE(st.games_done.load());
}
