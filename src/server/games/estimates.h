// The estimates (core/games/estimates.h) on the state and the settings file as they are: the
// context of one request, the JSON form of an estimate, and POST /api/game_fps's correction,
// which reads and writes the settings under their lock.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/online/community.h"
#include "core/games/estimates.h"
#include "server/base/state.h"

namespace vorlix::server {

// On hardware and community figures the caller already holds, so that one reply never mixes
// two states.
estimates::Context estimate_context(const nlohmann::ordered_json& settings,
    const std::shared_ptr<const hardware::Hardware>& hardware, const community::Figures& community);
// On the settings file and the state's hardware as they are now.
estimates::Context estimate_context(const State& st);

// The FpsEstimate of a GameInfo row as JSON, or null before the hardware is known.
nlohmann::ordered_json fps(const nlohmann::ordered_json& game, const estimates::Context& ctx);

// The multiplier the user's measurement gives, stored under the settings lock; nullopt
// for bad input (unknown game, fps or est not above 0).
std::optional<double> record_correction(State& st, const std::string& game_id, double measured, double shown);

} // namespace vorlix::server
