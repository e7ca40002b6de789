// The leaderboard: the signed-in user's best quick-benchmark result shared in the service's
// table (one row per user, replaced only by a higher game score), and the top 200 read
// through a short cache that keeps serving its rows, marked stale, while the service is away.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/base/background.h"
#include "core/bench/bench.h"
#include "core/online/service.h"
#include "platform/error.h"

namespace vorlix::leaderboard {

inline constexpr double CACHE_SECONDS = 60;
inline constexpr const char* NO_NAME = "Игрок";

// A submission the service took (or did not need: the stored score is as high).
struct Submitted {
    bool sent = false;
    long long best = 0;
    std::optional<long long> prev;  // only when sent
};

struct TopList {
    std::vector<nlohmann::ordered_json> rows;  // the service's rows plus "game" and "cpu"
    std::optional<std::string> me;
    bool logged = false;
    std::optional<long long> local_best;
    bool stale = false;
};

// The board as the program sees it: the top list's cache and the submissions, reaching the
// service through `online`, which must outlive it. The state holds the program's one.
class Board {
public:
    explicit Board(online::Connection& online);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Sends `given`, or the best result of `history` when none is given. A refusal's message
    // is "login", "no_result" or the user's text of the service's failure.
    Result<Submitted> submit(const std::optional<bench::BenchResult>& given, const std::vector<bench::BenchResult>& history);
    // The same on a background thread that does not hold the process; the answer is dropped.
    // `history` is read there, not on the caller's thread.
    void submit_async(std::optional<bench::BenchResult> given, std::function<std::vector<bench::BenchResult>()> history);

    // A failure only when no rows were ever loaded and loading failed (the user's text).
    Result<TopList> top(bool force, const std::vector<bench::BenchResult>& history);

private:
    struct Cache {
        std::mutex lock;
        std::optional<std::vector<nlohmann::ordered_json>> rows;
        double loaded_at = 0;
        bool failed = false;  // the last load
    };

    online::Connection& m_online;
    Cache m_cache;
    // Set by a successful submit without the cache's lock, so a submit never waits for a load.
    std::atomic<bool> m_outdated { false };
    jobs::Background m_background;  // last: waits for the submissions before the rest goes
};

} // namespace vorlix::leaderboard
