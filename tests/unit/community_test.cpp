#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <nlohmann/json.hpp>

#include "core/online/community.h"
#include "core/base/state_files.h"
#include "fake_online.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;

namespace {

using vorlix::test::now;

} // namespace

TEST(Community, FactorWeighsTheReports)
{
    online::Connection none;
    community::Figures figures(none);
    figures.set_stats({ { 1, { 1, 1.3 } }, { 2, { 100, 2.5 } }, { 3, { 10, 0.2 } }, { 4, { 0, 1.5 } } }, now());
    struct Case {
        std::optional<long long> appid;
        std::optional<double> k;
        long long n;
    };
    const Case cases[] = { { 1, 1.1, 1 }, { 2, 1.6, 100 }, { 3, 0.6, 10 }, { 4, std::nullopt, 0 }, { 5, std::nullopt, 0 },
        { 0, std::nullopt, 0 }, { std::nullopt, std::nullopt, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appid.value_or(-1));
        auto [k, n] = figures.factor(c.appid);
        ASSERT_EQ(k.has_value(), c.k.has_value());
        if (k) {
            EXPECT_NEAR(*k, *c.k, 1e-9);
        }
        EXPECT_EQ(n, c.n);
    }
}


TEST(Community, RefreshUsesAFreshCacheAndFetchesAStaleOne)
{
    test::FakeOnline online;
    online.rest = [](const online::Rest&) -> test::FakeOnline::Reply {
        return ordered_json::parse(R"([{"appid": 730, "n": 4, "med": 1.2}, {"appid": 570, "n": 3, "med": 0}, {"appid": 440, "n": 2, "med": null}])");
    };
    ASSERT_TRUE(system::write_json(community::CACHE(), { { "t", now() - 60 }, { "stats", { { "730", { { "n", 2 }, { "med", 1.5 } } } } } }));
    {
        community::Figures fresh(online.connection());
        fresh.refresh();
        EXPECT_TRUE(online.rest_calls().empty()) << "a cache younger than six hours is used as it is";
        EXPECT_EQ(fresh.factor(730).second, 2);
    }

    community::Figures figures(online.connection());
    ASSERT_TRUE(system::write_json(community::CACHE(), { { "t", now() - community::TTL - 1 }, { "stats", ordered_json::object() } }));
    figures.refresh();
    ASSERT_EQ(online.rest_calls().size(), 1u);
    EXPECT_EQ(online.rest_calls()[0].path, "fps_stats?select=appid,n,med");
    EXPECT_EQ(online.rest_calls()[0].method, "GET");
    EXPECT_FALSE(online.rest_calls()[0].token) << "the figures are read anonymously";
    EXPECT_EQ(figures.factor(730).second, 4);
    EXPECT_FALSE(figures.factor(570).first) << "rows with med 0 or null are dropped";
    EXPECT_FALSE(figures.factor(440).first);
    auto cache = ordered_json::parse(test::read_file(community::CACHE()));
    EXPECT_EQ(cache["stats"], ordered_json::parse(R"({"730": {"n": 4, "med": 1.2}})"));
    figures.refresh();
    EXPECT_EQ(online.rest_calls().size(), 1u) << "figures just fetched are not fetched again";

    online.rest = [](const online::Rest&) -> test::FakeOnline::Reply { return test::FakeOnline::unreachable(); };
    figures.set_stats({ { 730, { 4, 1.2 } } }, 1);
    figures.refresh();
    EXPECT_EQ(figures.factor(730).second, 4) << "a failed fetch keeps what was loaded";
}

TEST(Community, AReportIsTheUsersRowForTheGame)
{
    test::FakeOnline online;
    community::Figures figures(online.connection());
    community::ReportHw hw { std::string(100, 'g'), "Ryzen" };
    EXPECT_FALSE(figures.report(730, 1.2, hw)) << "nobody signed in";
    online.user = test::FakeOnline::signed_in();
    EXPECT_FALSE(figures.report(std::nullopt, 1.2, hw));
    EXPECT_FALSE(figures.report(0, 1.2, hw));
    EXPECT_TRUE(online.rest_calls().empty());

    ASSERT_TRUE(figures.report(730, 3.14159, hw));
    ASSERT_EQ(online.rest_calls().size(), 1u);
    auto call = online.rest_calls()[0];
    EXPECT_EQ(call.path, "fps_reports?on_conflict=user_id,appid");
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.token, "token-u1");
    EXPECT_EQ(call.prefer, "resolution=merge-duplicates,return=minimal");
    ASSERT_TRUE(call.body);
    EXPECT_EQ((*call.body)["user_id"], "u1");
    EXPECT_EQ((*call.body)["appid"], 730);
    EXPECT_EQ((*call.body)["ratio"], 3.0) << "clamped to 0.3..3.0";
    EXPECT_EQ((*call.body)["gpu_name"], std::string(80, 'g'));
    EXPECT_EQ((*call.body)["cpu_name"], "Ryzen");
    EXPECT_TRUE(std::regex_match((*call.body)["updated_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    ASSERT_TRUE(figures.report(730, 0.12345, hw));
    EXPECT_EQ((*online.rest_calls()[1].body)["ratio"], 0.3);
    ASSERT_TRUE(figures.report(730, 1.23456, hw));
    EXPECT_EQ((*online.rest_calls()[2].body)["ratio"], 1.235);

    online.rest = [](const online::Rest&) -> test::FakeOnline::Reply { return test::FakeOnline::status(500, ""); };
    EXPECT_FALSE(figures.report(730, 1.2, hw)) << "a failure of the service is a failed report";
}
