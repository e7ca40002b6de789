// The replies of the leaderboard and the assistant, each in its fixed key order.
#pragma once

#include <nlohmann/json.hpp>

#include "core/ai.h"
#include "core/leaderboard.h"

namespace vorlix::server {

nlohmann::ordered_json submitted_json(const leaderboard::Submitted& s);
nlohmann::ordered_json top_json(const leaderboard::TopList& t);
nlohmann::ordered_json answer_json(const ai::Answer& a);

} // namespace vorlix::server
