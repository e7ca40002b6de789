#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/server.h"
#include "server/state.h"
#include "games_support.h"
#include "state_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using test::FixturePc;

TEST(Snapshot, HardwareKeysAndGames)
{
    FixturePc pc(59.9, 80);
    pc.st.games.store(test::game_list({ test::game("steam:730", GameSource::Steam, 730, "Counter-Strike 2"),
        test::game("gog:1", GameSource::Gog, 570, "Dota 2"), test::game("epic:x", GameSource::Epic, std::nullopt, "Valorant") }));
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
