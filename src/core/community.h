// The community's FPS figures: per Steam game the number of reports and their combined
// multiplier, kept in memory and in APP_DIR\community_fps.json. `refresh` brings them up to
// date once at start; `factor` turns them into the multiplier an estimate gets.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vorlix::community {

inline constexpr double TTL = 21600;  // seconds: figures younger than this are not fetched again

struct Stat {
    long long n = 0;
    double med = 0;
};

std::string CACHE();

// Loads the cache file when nothing is in memory yet, and fetches when it is older than TTL.
void refresh();
// (multiplier, count) for a Steam game; (nullopt, 0) without figures for it.
std::pair<std::optional<double>, long long> factor(std::optional<long long> appid);

// The figures in memory, as a token that is a new one whenever they are replaced: what was
// worked out from them (the snapshot's estimates) is kept while the token stays the same.
std::shared_ptr<const void> figures_token();

// The adapter and processor names a report carries.
struct ReportHw {
    std::string gpu;
    std::string cpu;
};
// Sends the signed-in user's multiplier for a Steam game (one row per user and game, the
// service replaces the previous one). False without a session or appid, and on any failure.
bool report(std::optional<long long> appid, double ratio, const ReportHw& hw);
// The same on a thread of its own; returns at once and drops the answer.
void report_async(std::optional<long long> appid, double ratio, ReportHw hw);

} // namespace vorlix::community
