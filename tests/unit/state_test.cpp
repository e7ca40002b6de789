#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/base/state.h"
#include "games_support.h"

using namespace vorlix;

TEST(State, InitialValuesAndGameLookup)
{
    server::State st;
    EXPECT_EQ(st.hardware.load(), nullptr);
    EXPECT_EQ(st.scores(), (std::pair<double, double> { 100, 100 }));
    EXPECT_EQ(st.known(), (std::pair<bool, bool> { false, false }));
    EXPECT_EQ(st.find_game("steam:730"), std::nullopt) << "before the first scan";
    st.games = test::game_list({ test::game("steam:730", GameSource::Steam, 730, "A"), test::game("gog:1", GameSource::Gog, 1, "B"),
        test::game("steam:730", GameSource::Steam, 730, "C") });
    EXPECT_EQ(st.find_game("steam:730")->name, "A") << "the first in list order";
    EXPECT_EQ(st.find_game("nothing"), std::nullopt);

    st.est_put(730, { { "1080", 100 } });
    EXPECT_TRUE(st.est_get(730));
    st.est_clear();
    EXPECT_FALSE(st.est_get(730));
}
