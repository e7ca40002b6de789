#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/loaders.h"
#include "server/server.h"
#include "server/state.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;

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

TEST(Loaders, ARescanRunsOnTheGamesJobAndClearsDoneAtOnce)
{
    test::Gate gate;
    std::atomic<int> scans { 0 };
    server::State st({
        [&] {
            if (++scans > 1)
                gate.pass();
            return ordered_json::parse(R"([{"id": "steam:1", "source": "steam", "appid": 1, "name": "A"}])");
        },
        {},
        {},
    });
    server::_steam(st, false);
    ASSERT_TRUE(st.games_done.load());
    ASSERT_TRUE(server::rescan(st));
    EXPECT_FALSE(st.games_done.load()) << "a snapshot right after the rescan was accepted never says done";
    EXPECT_FALSE(server::snapshot(st)["games_done"].get<bool>());
    EXPECT_FALSE(server::rescan(st)) << "one scan at a time";
    gate.open();
    st.games_job.wait();
    EXPECT_TRUE(st.games_done.load());
    EXPECT_EQ(st.games.load()->size(), 1u);
}
