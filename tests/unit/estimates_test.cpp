#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/base/settings.h"
#include "server/games/estimates.h"
#include "server/base/state.h"
#include "api_support.h"
#include "games_support.h"
#include "state_support.h"
#include "fake_online.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using test::FixturePc;

namespace {

using vorlix::test::now;

// A row whose raw estimate on 100/100 is exactly 100 at 1080p and 80 at 1440p.
const ordered_json ROW = ordered_json::parse(R"({"name": "Тест Игра", "appid": 999001, "base": 100, "cpu": 0.6, "ram": 8, "vram": 4})");

ordered_json fps_now(const server::State& st, const ordered_json& row)
{
    return server::fps(row, server::estimate_context(st));
}

} // namespace

TEST(Estimates, Layers)
{
    {
        server::State fresh;
        EXPECT_TRUE(fps_now(fresh, ROW).is_null()) << "no estimate before the hardware is known";
    }
    FixturePc pc;
    EXPECT_EQ(fps_now(pc.st, ROW), ordered_json::parse(R"({"1080": 100, "1440": 80, "verdict": ["Отлично", "#3fb950"]})"));

    pc.st.community.set_stats({ { 999001, { 1, 1.3 } } }, now());
    EXPECT_EQ(fps_now(pc.st, ROW), ordered_json::parse(R"({"1080": 110, "1440": 88, "verdict": ["Отлично", "#3fb950"], "community": 1})"));

    ASSERT_TRUE(pc.st.settings.update({ { "fps_fix", { { "999001", 1.2 } } } }));
    EXPECT_EQ(fps_now(pc.st, ROW), ordered_json::parse(R"({"1080": 120, "1440": 96, "verdict": ["Отлично", "#3fb950"], "fixed": true})"))
        << "the user's own correction wins over the community's";

    ordered_json no_appid = ROW;
    no_appid["appid"] = nullptr;
    no_appid["base"] = 61;
    ASSERT_TRUE(pc.st.settings.update({ { "fps_fix", { { "тест игра", 0.5 } } } }));
    auto half = fps_now(pc.st, no_appid);
    EXPECT_EQ(half["1080"], 30) << "30.5 rounds to the even neighbour";
    EXPECT_EQ(half["verdict"][0], "Играбельно") << "judged on 30.5";
    EXPECT_EQ(estimates::fix_key(no_appid), "тест игра");

    ASSERT_TRUE(
        pc.st.settings.update({ { "fps_fix", ordered_json::object() }, { "calib", { { "gpu", 0.5 }, { "cpu", 0.5 } } } }));
    pc.st.community.set_stats({}, 0);
    EXPECT_EQ(fps_now(pc.st, ROW)["1080"], 50) << "the calibration scales both ratings";
}


TEST(Estimates, TheCorrectionRoute)
{
    FixturePc pc;
    pc.st.games.store(test::game_list({ test::game("steam:999001", GameSource::Steam, 999001, "Тест Игра") }));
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
    EXPECT_EQ(pc.st.settings.load()["fps_fix"], ordered_json::parse(R"({"999001": 3.0})"));
    EXPECT_FALSE(pc.st.est_get(1)) << "the estimate cache is cleared";
}

TEST(Estimates, ACorrectionIsKeptWhereTheShownEstimateLooks)
{
    // Both ways an installed entry and its database row can differ: the entry has a Steam
    // appid the row lacks (Valorant's row has none), and the entry lacks the appid the row has
    // (an Epic copy of Counter-Strike 2 whose store look-up failed).
    FixturePc pc;
    pc.st.games.store(test::game_list({ test::game("epic:valorant", GameSource::Epic, 999999, "Valorant"),
        test::game("epic:cs2", GameSource::Epic, std::nullopt, "Counter-Strike 2") }));
    auto shown = [&](const char* id) {
        auto s = server::snapshot(pc.st);
        for (const auto& g : s["games"])
            if (g["id"] == id)
                return g["fps"];
        return ordered_json();
    };
    for (const char* id : { "epic:valorant", "epic:cs2" }) {
        SCOPED_TRACE(id);
        auto before = shown(id);
        ASSERT_TRUE(before.is_object());
        double est = before["1080"].get<double>();
        EXPECT_EQ(test::post_json(pc.st, "/api/game_fps", { { "id", id }, { "fps", est * 1.2 }, { "est", est } })["fix"], 1.2);
        auto after = shown(id);
        EXPECT_EQ(after["fixed"], true) << "the stored correction is the one the estimate reads";
        double now_shown = after["1080"].get<double>();
        // Measuring what is now shown confirms it: the multiplier stays, it does not compound.
        EXPECT_EQ(test::post_json(pc.st, "/api/game_fps", { { "id", id }, { "fps", now_shown }, { "est", now_shown } })["fix"], 1.2);
    }
    EXPECT_EQ(pc.st.settings.load()["fps_fix"], ordered_json::parse(R"({"valorant": 1.2, "730": 1.2})"));
}

TEST(Estimates, ARecordedCorrectionIsReported)
{
    FixturePc pc;
    test::FakeOnline online(pc.st.online);
    online.user = test::FakeOnline::signed_in();
    pc.st.games.store(test::game_list({ test::game("steam:999001", GameSource::Steam, 999001, "Тест Игра") }));
    EXPECT_EQ(test::post_json(pc.st, "/api/game_fps", { { "id", "steam:999001" }, { "fps", 90 }, { "est", 60 } })["fix"], 1.5);
    ASSERT_TRUE(online.wait_rest(1)) << "the report is sent in the background";
    auto call = online.rest_calls()[0];
    EXPECT_EQ(call.path, "fps_reports?on_conflict=user_id,appid");
    EXPECT_EQ((*call.body)["appid"], 999001);
    EXPECT_EQ((*call.body)["ratio"], 1.5);
    EXPECT_EQ((*call.body)["gpu_name"], "NVIDIA GeForce RTX 3060");
    EXPECT_EQ((*call.body)["cpu_name"], "AMD Ryzen 5 5600X 6-Core Processor");
}
