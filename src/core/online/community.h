// The community's FPS figures: per Steam game the number of reports and their combined
// multiplier, kept in memory and in APP_DIR\community_fps.json. `refresh` brings them up to
// date once at start; `factor` turns them into the multiplier an estimate gets.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/published.h"
#include "core/base/background.h"
#include "core/online/service.h"

namespace vorlix::community {

inline constexpr double TTL = 21600;  // seconds: figures younger than this are not fetched again

struct Stat {
    long long n = 0;
    double med = 0;
};

std::string CACHE();

// The adapter and processor names a report carries.
struct ReportHw {
    std::string gpu;
    std::string cpu;
};

// The figures in memory and their refresh, reaching the service through `online`, which
// must outlive them. The state holds the program's one.
class Figures {
public:
    explicit Figures(online::Connection& online);
    Figures(const Figures&) = delete;
    Figures& operator=(const Figures&) = delete;

    // Loads the cache file when nothing is in memory yet, and fetches when it is older than TTL.
    void refresh();
    // (multiplier, count) for a Steam game; (nullopt, 0) without figures for it.
    std::pair<std::optional<double>, long long> factor(std::optional<long long> appid) const;

    // The figures in memory, as a token that is a new one whenever they are replaced: what was
    // worked out from them (the snapshot's estimates) is kept while the token stays the same.
    std::shared_ptr<const void> token() const;

    // Replaces the figures in memory, as if fetched at `fetched_at` (seconds since the epoch;
    // 0 makes the next `refresh` read the cache file again).
    void set_stats(std::map<long long, Stat> stats, double fetched_at);

    // Sends the signed-in user's multiplier for a Steam game (one row per user and game, the
    // service replaces the previous one). False without a session or appid, and on any failure.
    bool report(std::optional<long long> appid, double ratio, const ReportHw& hw);
    // The same on a thread of its own; returns at once and drops the answer.
    void report_async(std::optional<long long> appid, double ratio, ReportHw hw);

private:
    struct Table {
        std::map<long long, Stat> stats;
        double t = 0;
    };
    std::optional<Table> read_cache();
    void write_cache(const Table& table) const;

    online::Connection& m_online;
    // Readers on request threads never wait for a refresh: the figures are replaced whole.
    Published<const Table> m_table { std::make_shared<const Table>() };
    std::mutex m_refresh;  // one refresh at a time
    // Set when the cache file is there but cannot be read: it is then not replaced either.
    bool m_cache_unreadable = false;
    jobs::Background m_background;  // last: waits for the reports before the rest goes
};

} // namespace vorlix::community
