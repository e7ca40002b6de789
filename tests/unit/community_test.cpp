#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/community.h"
#include "core/community_internal.h"
#include "core/system.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;

namespace {

using vorlix::test::now;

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
