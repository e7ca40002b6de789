#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/base/loaders.h"
#include "server/server.h"
#include "server/base/state.h"
#include "games_support.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;

TEST(Loaders, GamesMergedSortedAndLookedUp)
{
    std::vector<std::string> looked_up;
    server::State st({
        [] {
            return std::vector<GameEntry> { test::game("steam:1", GameSource::Steam, 1, "Alpha"),
                test::game("steam:2", GameSource::Steam, 2, "beta") };
        },
        [] {
            return std::vector<GameEntry> { test::game("gog:9", GameSource::Gog, std::nullopt, "alpha"),
                test::game("epic:Fortnite", GameSource::Epic, std::nullopt, "Fortnite Battle"),
                test::game("xbox:f", GameSource::Xbox, std::nullopt, "Fortnite"), test::game("gog:3", GameSource::Gog, 5, "Gamma"),
                test::game("gog:4", GameSource::Gog, 0, "Delta") };
        },
        [&](steam_store::Store&, const std::string& name) -> std::optional<long long> {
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
        ids.push_back(g.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "steam:1", "gog:9", "steam:2", "gog:4", "xbox:f", "epic:Fortnite", "gog:3" }))
        << "by lower-case name, Steam first among equals";
    EXPECT_EQ(looked_up, (std::vector<std::string> { "alpha", "Delta" })) << "Fortnite and entries with an appid are not looked up";
    EXPECT_EQ((*games)[1].appid, 77);
    EXPECT_TRUE(st.games.done());
}

TEST(Loaders, ARescanRunsOnTheGamesJobAndClearsDoneAtOnce)
{
    test::Gate gate;
    std::atomic<int> scans { 0 };
    server::State st({
        [&] {
            if (++scans > 1)
                gate.pass();
            return std::vector<GameEntry> { test::game("steam:1", GameSource::Steam, 1, "A") };
        },
        {},
        {},
    });
    server::_steam(st, false);
    ASSERT_TRUE(st.games.done());
    ASSERT_TRUE(server::rescan(st));
    EXPECT_FALSE(st.games.done()) << "a snapshot right after the rescan was accepted never says done";
    EXPECT_FALSE(server::snapshot(st)["games_done"].get<bool>());
    EXPECT_FALSE(server::rescan(st)) << "one scan at a time";
    gate.open();
    st.games_job.wait();
    EXPECT_TRUE(st.games.done());
    EXPECT_EQ(st.games.load()->size(), 1u);
}

TEST(Loaders, TheListAndItsDoneFlagAreSeenTogether)
{
    // A rescan finds one game fewer (it was uninstalled). Whatever a snapshot reads while the
    // scan publishes, it never pairs the previous list with "done": the front-end would stop
    // polling and keep showing the uninstalled game.
    test::Gate gate;
    std::atomic<int> scans { 0 };
    server::State st({
        [&] {
            if (++scans == 1)
                return std::vector<GameEntry> { test::game("steam:1", GameSource::Steam, 1, "A"),
                    test::game("steam:2", GameSource::Steam, 2, "B") };
            gate.pass();
            return std::vector<GameEntry> { test::game("steam:1", GameSource::Steam, 1, "A") };
        },
        {},
        {},
    });
    server::_steam(st, false);
    ASSERT_TRUE(server::rescan(st));
    std::atomic<bool> stop { false };
    std::atomic<int> stale_done { 0 }, reads { 0 };
    std::thread reader([&] {
        while (!stop) {
            auto s = server::snapshot(st);
            ++reads;
            if (s["games_done"].get<bool>() && s["games"].size() == 2)
                ++stale_done;
        }
    });
    while (reads < 3)
        std::this_thread::yield();
    gate.open();
    st.games_job.wait();
    while (reads < 6)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(stale_done.load(), 0);
    auto s = server::snapshot(st);
    EXPECT_TRUE(s["games_done"].get<bool>());
    EXPECT_EQ(s["games"].size(), 1u);
}
