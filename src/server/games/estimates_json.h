// The JSON form of a frame-rate estimate (FpsEstimate), as the snapshot, the store estimate
// and the game routes send it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "core/games/estimates.h"

namespace vorlix::server {

// {"1080", "1440", "verdict": [label, colour]} with "fixed": true or "community": n after
// them when a correction applied; null for none.
nlohmann::ordered_json fps_json(const std::optional<estimates::FpsEstimate>& estimate);

} // namespace vorlix::server
