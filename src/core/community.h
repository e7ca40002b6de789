// The community's FPS figures: per Steam game the number of reports and their combined
// multiplier, kept in memory and in APP_DIR\community_fps.json. `refresh` brings them up to
// date once at start; `factor` turns them into the multiplier an estimate gets.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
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

// Fetches the statistics rows ([{"appid", "n", "med"}]) from the backend, or nullopt on any
// failure. Unset until the backend client exists; then `refresh` only reads the cache.
using Fetch = std::function<std::optional<nlohmann::ordered_json>()>;
void set_fetch(Fetch fetch);

// Loads the cache file when nothing is in memory yet, and fetches when it is older than TTL.
void refresh();
// (multiplier, count) for a Steam game; (nullopt, 0) without figures for it.
std::pair<std::optional<double>, long long> factor(std::optional<long long> appid);

} // namespace vorlix::community
