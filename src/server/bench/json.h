// The benchmark records as they are sent: the run state, the calibration and the stress
// record, each in its fixed key order (a result's form is the stored one, core/bench/history.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bench/bench.h"

namespace vorlix::server {

nlohmann::ordered_json bench_state_json(const bench::BenchState& s);
nlohmann::ordered_json calibration_json(const bench::Calibration& c);
nlohmann::ordered_json sensors_json(const std::optional<bench::Sensors>& s);
nlohmann::ordered_json stress_json(const bench::StressRecord& r);

} // namespace vorlix::server
