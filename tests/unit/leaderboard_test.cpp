#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/online/leaderboard.h"
#include "fake_online.h"

using namespace vorlix;
using nlohmann::ordered_json;

namespace {

// One cpu value fills both the single and the multi score, and total is gpu plus cpu, so
// result(1500) has a total of 2500. Passing std::nullopt as scale makes a result that belongs to
// no known scale.
bench::BenchResult result(long long gpu, long long cpu = 1000, std::optional<long long> scale = bench::SCALE)
{
    bench::BenchResult r;
    r.cpu_single = cpu;
    r.cpu_multi = cpu;
    r.gpu = gpu;
    r.ram = 1000;
    r.disk = 900;
    r.total = gpu + cpu;
    r.scale = scale;
    // 15.9 GB tells truncation (15) from rounding (16) in the row that is sent.
    r.hw = bench::HwNames { "AMD Ryzen 5 5600X 6-Core Processor", "NVIDIA GeForce RTX 3060", 15.9 };
    return r;
}

// The failure's text; "(no failure)" for a success, so a test expecting one fails cleanly.
template <typename T>
std::string error_of(const Result<T>& r)
{
    return r ? "(no failure)" : r.error().message;
}

// The stored row of the user: the points the old score is computed from.
ordered_json stored_row(const bench::BenchResult& r)
{
    // The array holds one object, as a query answer with a single row does. The points are
    // dereferenced unchecked, so r must have all four set, as result() guarantees.
    return ordered_json::array({ { { "cpu_single", *r.cpu_single }, { "cpu_multi", *r.cpu_multi }, { "gpu", *r.gpu }, { "ram", *r.ram } } });
}

struct Board : ::testing::Test {
    test::FakeOnline online;
    leaderboard::Board board { online.connection() };
};

} // namespace

TEST_F(Board, SubmitRefusesWithoutASessionOrAResultOfThisScale)
{
    EXPECT_EQ(error_of(board.submit(result(1000), {})), "login");
    online.user = test::FakeOnline::signed_in();
    EXPECT_EQ(error_of(board.submit(std::nullopt, {})), "no_result");
    EXPECT_EQ(error_of(board.submit(result(1000, 1000, std::nullopt), {})), "no_result")
        << "a result of the older points scale is refused also when passed explicitly";
    EXPECT_EQ(error_of(board.submit(std::nullopt, { result(1000, 1000, 1) })), "no_result");
    EXPECT_TRUE(online.rest_calls().empty());
}

TEST_F(Board, AnEqualScoreIsNotSent)
{
    online.user = test::FakeOnline::signed_in();
    auto mine = result(1200);
    online.rest = [&](const online::Rest&) -> test::FakeOnline::Reply { return stored_row(mine); };
    auto s = board.submit(std::nullopt, { result(800), mine });
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->sent);
    EXPECT_EQ(s->best, bench::game_score(mine));
    ASSERT_EQ(online.rest_calls().size(), 1u) << "nothing is written";
    EXPECT_EQ(online.rest_calls()[0].path, "leaderboard?user_id=eq.u1&select=cpu_single,cpu_multi,gpu,ram");
    EXPECT_EQ(online.rest_calls()[0].token, "token-u1");
}

TEST_F(Board, AFirstRowIsWrittenWithItsNameCut)
{
    struct Case {
        std::string name;
        std::string stored;
    };
    auto letters = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "ж";
        return s;
    };
    // Cut by characters, not bytes.
    const Case cases[] = { { std::string(100, 'x'), std::string(64, 'x') }, { "", "Игрок" }, { letters(70), letters(64) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        online.user = test::FakeOnline::signed_in("u1", c.name);
        online.rest = [](const online::Rest& r) -> test::FakeOnline::Reply {
            return r.method == "GET" ? ordered_json::array() : ordered_json(nullptr);
        };
        auto before = online.rest_calls().size();
        auto s = board.submit(result(1500), {});
        ASSERT_TRUE(s && s->sent);
        EXPECT_EQ(s->prev, 0);
        EXPECT_EQ(s->best, bench::game_score(result(1500)));
        ASSERT_EQ(online.rest_calls().size(), before + 2);
        auto post = online.rest_calls().back();
        EXPECT_EQ(post.path, "leaderboard?on_conflict=user_id");
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.prefer, "resolution=merge-duplicates,return=minimal");
        EXPECT_EQ(post.token, "token-u1");
        ASSERT_TRUE(post.body);
        const auto& row = *post.body;
        EXPECT_EQ(row["name"], c.stored);
        EXPECT_EQ(row["user_id"], "u1");
        EXPECT_EQ(row["total"], 2500);
        EXPECT_EQ(row["gpu"], 1500);
        EXPECT_EQ(row["disk"], 900);
        EXPECT_EQ(row["ram_gb"], 15) << "truncated toward zero";
        EXPECT_EQ(row["gpu_name"], "NVIDIA GeForce RTX 3060");
        EXPECT_EQ(row["avatar"], "");
        EXPECT_TRUE(row.contains("version") && row.contains("updated_at"));
    }
}

TEST_F(Board, AFailureOfTheServiceIsTheUsersText)
{
    online.user = test::FakeOnline::signed_in();
    online.rest = [](const online::Rest&) -> test::FakeOnline::Reply { return test::FakeOnline::status(404, ""); };
    auto s = board.submit(result(1500), {});
    EXPECT_FALSE(s);
    EXPECT_EQ(error_of(s), "Рейтинг ещё не включён на сервере");
    EXPECT_EQ(s.error().code, 404);
}

TEST_F(Board, TopIsCachedForAMinuteAndStaleWhenTheServiceIsAway)
{
    online.rest = [](const online::Rest&) -> test::FakeOnline::Reply {
        return ordered_json::parse(R"([{"user_id": "u2", "name": "B", "total": 3000, "cpu_single": 1000, "cpu_multi": 4000,
            "gpu": 2000, "ram": 500}, {"user_id": "u1", "name": "A", "total": 100}])");
    };
    auto t = board.top(false, { result(1000) });
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[0]["cpu"], 2000);
    EXPECT_EQ(t->rows[0]["game"], 1850) << "0.6 × 2000 + 0.3 × 2000 + 0.1 × 500";
    EXPECT_EQ(t->rows[1]["game"], 0) << "absent points count as 0";
    EXPECT_FALSE(t->logged);
    EXPECT_FALSE(t->me);
    EXPECT_EQ(t->local_best, bench::game_score(result(1000)));
    EXPECT_FALSE(t->stale);
    EXPECT_EQ(online.rest_calls()[0].path, "leaderboard?select=user_id,name,avatar,total,cpu_single,cpu_multi,gpu,ram,"
                                           "disk,gpu_name,cpu_name,ram_gb,updated_at&order=total.desc&limit=200");

    online.user = test::FakeOnline::signed_in("u1");
    t = board.top(false, {});
    EXPECT_EQ(online.rest_calls().size(), 1u) << "a second look within 60 seconds is served from the cache";
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->logged);
    EXPECT_EQ(t->me, "u1");
    EXPECT_FALSE(t->local_best);
    board.top(true, {});
    EXPECT_EQ(online.rest_calls().size(), 2u) << "force loads afresh";

    online.rest = [](const online::Rest&) -> test::FakeOnline::Reply { return test::FakeOnline::unreachable(); };
    t = board.top(true, {});
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->stale);
    EXPECT_EQ(t->rows.size(), 2u) << "the older rows are still shown";
    board.top(false, {});
    EXPECT_EQ(online.rest_calls().size(), 4u) << "after a failed load the next look tries again";

    leaderboard::Board fresh(online.connection());
    t = fresh.top(false, {});
    EXPECT_FALSE(t);
    EXPECT_EQ(error_of(t), "Нет связи с сервером");
}

TEST_F(Board, ASentResultOutdatesTheCache)
{
    online.user = test::FakeOnline::signed_in();
    online.rest = [](const online::Rest& r) -> test::FakeOnline::Reply {
        return r.method == "GET" ? ordered_json::array() : ordered_json(nullptr);
    };
    board.top(false, {});
    auto sent = board.submit(result(1500), {});
    ASSERT_TRUE(sent && sent->sent);
    auto before = online.rest_calls().size();
    board.top(false, {});
    EXPECT_EQ(online.rest_calls().size(), before + 1);
}
