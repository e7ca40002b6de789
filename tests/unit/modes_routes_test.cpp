#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "api_support.h"
#include "core/games/pro_presets.h"
#include "games_support.h"
#include "server/server.h"
#include "state_support.h"

using nlohmann::ordered_json;
using namespace vorlix;
using test::api_json;
using test::post_json;

namespace {

struct ModesPc : test::FixturePc {
    explicit ModesPc(bench::Display monitor = { 165, 1920, 1080 })
    {
        st.monitor.set_reader([monitor] { return monitor; });
        st.games = test::game_list({
            test::game("steam:730", GameSource::Steam, 730, "Counter-Strike 2"),
            test::game("steam:292030", GameSource::Steam, 292030, "The Witcher 3"),
            // Neither in the games database nor with an appid: no estimate.
            test::game("epic:zz", GameSource::Epic, std::nullopt, "Unknown Indie Thing"),
        });
    }
};

const ordered_json& by_id(const ordered_json& list, const std::string& id)
{
    for (const auto& x : list)
        if (x.value("id", "") == id)
            return x;
    static const ordered_json none;
    ADD_FAILURE() << "no " << id;
    return none;
}

} // namespace

TEST(ModesRoutes, RecommendListsEstimatedGamesWithProPresetAndTarget)
{
    ModesPc pc;
    auto r = api_json(pc.st, "GET", "/api/bench/recommend");
    EXPECT_EQ(r["monitor"], (ordered_json { { "hz", 165 }, { "w", 1920 }, { "h", 1080 } }));
    EXPECT_TRUE(r["calib"].is_null());
    ASSERT_EQ(r["games"].size(), 2u);
    const auto& cs2 = by_id(r["games"], "steam:730");
    EXPECT_EQ(cs2["source"], "steam");
    EXPECT_EQ(cs2["kind"], "esports");
    EXPECT_EQ(cs2["target"], 165);
    EXPECT_EQ(cs2["table"].size(), 4u);
    ASSERT_TRUE(cs2.contains("pro"));
    EXPECT_EQ(cs2["pro"]["key"], "cs2");
    EXPECT_EQ(cs2["pro"]["settings"][0], (ordered_json { "Усиление контраста игроков", "Вкл.", "vis",
                                              "так делают ~70% профи — модели врагов лучше выделяются на фоне" }));
    double f1080 = cs2["table"][1]["f1080"].get<double>(); // "Высокие" is the estimate itself
    EXPECT_NEAR(cs2["pro"]["f1080"].get<double>(), f1080 * 1.25, 1.0);
    const auto& witcher = by_id(r["games"], "steam:292030");
    EXPECT_EQ(witcher["kind"], "normal");
    EXPECT_FALSE(witcher.contains("pro"));

    struct Case {
        const char* query;
        long long target;
    };
    for (auto c : { Case { "?target=100", 100 }, Case { "?target=0", 165 }, Case { "?target=12a", 165 },
             Case { "?target=-5", 165 } }) {
        auto t = api_json(pc.st, "GET", std::string("/api/bench/recommend") + c.query);
        EXPECT_EQ(by_id(t["games"], "steam:730")["target"], c.target) << c.query;
    }
}

TEST(ModesRoutes, MonitorIsReadOnce)
{
    ModesPc pc;
    int reads = 0;
    pc.st.monitor.set_reader([&reads] {
        ++reads;
        return bench::Display { 144, 2560, 1440 };
    });
    api_json(pc.st, "GET", "/api/bench/recommend");
    auto modes = api_json(pc.st, "GET", "/api/game_modes/steam%3A292030");
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(modes["res"], "2560×1440");
    EXPECT_EQ(modes["hz"], 144);
}

TEST(ModesRoutes, GameModesAnswerAndItsErrors)
{
    ModesPc pc;
    auto m = api_json(pc.st, "GET", "/api/game_modes/steam%3A730");
    EXPECT_EQ(m["kind"], "esports");
    EXPECT_EQ(m["target"], 165);
    ASSERT_EQ(m["modes"].size(), 4u);
    EXPECT_EQ(m["modes"][0]["id"], "pro");
    EXPECT_EQ(m["res"], "1920×1080");
    EXPECT_EQ(m["source"], "db");
    EXPECT_TRUE(m["fix"].is_null());
    EXPECT_EQ(m["community"], 0);
    EXPECT_EQ(m["cs2"], false);
    EXPECT_EQ(m["gta"], false);
    EXPECT_EQ(m["gta_files"], ordered_json::array());

    EXPECT_EQ(api_json(pc.st, "GET", "/api/game_modes/steam%3A1"), (ordered_json { { "error", "Игра не найдена" } }));
    EXPECT_EQ(api_json(pc.st, "GET", "/api/game_modes/epic%3Azz"),
        (ordered_json { { "error", "Нет оценки FPS для этой игры" } }));
}

TEST(ModesRoutes, AGameOutsideTheDatabaseTakesTheStoresKeptEstimate)
{
    ModesPc pc;
    pc.st.games = test::game_list({ test::game("steam:999777", GameSource::Steam, 999777, "Store Only Game"),
        test::game("steam:999778", GameSource::Steam, 999778, "Store Failed Game") });
    pc.st.est_put(999777, ordered_json::parse(R"({"fps": {"1080": 120, "1440": 90, "verdict": ["Отлично", "#3fb950"]},
        "source": "rec", "name": "Store Only Game", "req_gpu": "", "req_cpu": ""})"));
    pc.st.est_put(999778, ordered_json::parse(R"({"fps": null, "source": null})"));

    auto r = api_json(pc.st, "GET", "/api/bench/recommend");
    ASSERT_EQ(r["games"].size(), 1u) << "a kept answer without an estimate leaves its game out";
    EXPECT_EQ(by_id(r["games"], "steam:999777")["table"][1]["f1080"], 120);

    auto m = api_json(pc.st, "GET", "/api/game_modes/steam%3A999777");
    EXPECT_EQ(m["source"], "rec");
    EXPECT_EQ(m["kind"], "normal");
    EXPECT_EQ(
        api_json(pc.st, "GET", "/api/game_modes/steam%3A999778"), (ordered_json { { "error", "Нет оценки FPS для этой игры" } }));
}

TEST(ModesRoutes, ApplyStepsAndRefusals)
{
    ModesPc pc;
    EXPECT_EQ(post_json(pc.st, "/api/game_mode/apply", { { "id", "steam:1" } }),
        (ordered_json { { "ok", false }, { "error", "Игра не найдена" } }));
    // Neither CS2 nor GTA V, and no executable: nothing to do.
    EXPECT_EQ(post_json(pc.st, "/api/game_mode/apply", { { "id", "steam:292030" }, { "mode", "fps" } }),
        (ordered_json { { "ok", false }, { "done", ordered_json::array() }, { "errors", ordered_json::array() } }));
    auto r = post_json(pc.st, "/api/game_mode/apply",
        { { "id", "steam:292030" }, { "mode", "fps" }, { "win", "fps" }, { "exe", "C:\\Games\\W\\witcher3.exe" } });
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["errors"], (ordered_json { "профиль Windows — нужны права администратора" }));
}

TEST(ModesRoutes, ProPresetPagesMayBeOpened)
{
    auto list = server::open_url_allow_list();
    for (const auto& p : pro_presets::PRO())
        EXPECT_NE(std::find(list.begin(), list.end(), std::string(p.url)), list.end()) << p.key;
}
