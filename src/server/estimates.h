// The frame-rate estimate as the user sees it: the formula of the games database on the
// detected ratings scaled by the benchmark calibration, then the user's own correction for
// the game, else the community's.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "server/state.h"

namespace vorlix::server {

// (gpu factor, cpu factor) from the settings key "calib", each 1.0 when absent.
std::pair<double, double> calib(const nlohmann::ordered_json& settings);

// The correction key of a games-database row or an installed game: its non-zero appid as
// text, else its lower-case name.
std::string fix_key(const nlohmann::ordered_json& game);
std::string fix_key(const GameEntry& game);

// The games database's row an installed game is estimated by: by its Steam appid, else by
// its lower-case name; null when there is none. The snapshot's estimate and the user's
// correction both go through it, so a correction is stored where the estimate looks.
const nlohmann::ordered_json* catalogue_row(const GameEntry& entry);

// What every estimate of one request shares: read once, not once per game.
struct EstimateContext {
    std::shared_ptr<const Hardware> hardware;  // null before the hardware is known
    std::pair<double, double> scores { 100, 100 };
    std::pair<double, double> factors { 1, 1 };
    std::map<std::string, double, std::less<>> fps_fix;  // the settings' "fps_fix"
    const community::Figures* community = nullptr;        // the state's; never null from estimate_context
};
// On hardware the caller already holds, so that one reply never mixes two states.
EstimateContext estimate_context(const nlohmann::ordered_json& settings, const std::shared_ptr<const Hardware>& hardware,
    const community::Figures& community);
// On the settings file and the state's hardware as they are now.
EstimateContext estimate_context(const State& st);

// The FpsEstimate of a GameInfo row, or null before the hardware is known.
nlohmann::ordered_json fps(const nlohmann::ordered_json& game, const EstimateContext& ctx);

// The multiplier the user's measurement gives, stored under the settings lock; nullopt
// for bad input (unknown game, fps or est not above 0).
std::optional<double> record_correction(State& st, const std::string& game_id, double measured, double shown);

} // namespace vorlix::server
