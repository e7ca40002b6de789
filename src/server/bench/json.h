// The benchmark records as they are sent and stored: results (also the history file),
// the run state, the calibration and the stress record, each in its fixed key order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bench/bench.h"
#include "platform/error.h"

namespace vorlix::server {

nlohmann::ordered_json bench_result_json(const bench::BenchResult& r);
// Reads a stored result; keys of the wrong type are left absent.
bench::BenchResult bench_result_from(const nlohmann::ordered_json& j);
nlohmann::ordered_json bench_state_json(const bench::BenchState& s);
nlohmann::ordered_json calibration_json(const bench::Calibration& c);
nlohmann::ordered_json sensors_json(const std::optional<bench::Sensors>& s);
nlohmann::ordered_json stress_json(const bench::StressRecord& r);

// bench_history.json in the data folder, newest first; missing or unreadable: empty.
std::string HISTORY();
std::vector<bench::BenchResult> load_history();
Status save_history(const bench::BenchResult& result);
// Counts the program's writes of the history: what was worked out from it (the snapshot's
// game score) is kept while the count stays the same.
unsigned long long history_generation();

} // namespace vorlix::server
