#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/community_internal.h"
#include "core/settings.h"
#include "server/estimates.h"
#include "server/state.h"
#include "api_support.h"
#include "state_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using test::FixturePc;

namespace {

double now()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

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
