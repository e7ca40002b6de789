// The replies of the leaderboard and the assistant, each in its fixed key order.
#pragma once

#include <nlohmann/json.hpp>

#include "core/online/ai.h"
#include "core/online/leaderboard.h"
#include "platform/error.h"

namespace vorlix::server {

// A failure is {"ok": false, "error": its message (or keyword)}, with the assistant's detail
// line and limit when the function answered with an error status.
nlohmann::ordered_json submitted_json(const Result<leaderboard::Submitted>& s);
nlohmann::ordered_json top_json(const Result<leaderboard::TopList>& t);
nlohmann::ordered_json answer_json(const ai::Reply& a);

} // namespace vorlix::server
