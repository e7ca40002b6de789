// The benchmarks' and the stress test's routes;
// server/routes.cpp puts them in the tables at their place in the matching order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/base/call.h"

namespace vorlix::server {

// Benchmarks, calibration and the stress test.
http::Response get_bench_status(const Call& c);
http::Response get_bench_history(const Call& c);
http::Response get_bench_stress(const Call& c);
http::Response get_bench_sensors(const Call& c);
http::Response post_bench_quick(const Call& c);
http::Response post_bench_gpu(const Call& c);
http::Response post_bench_medium(const Call& c);
http::Response post_bench_medium_gpu(const Call& c);
http::Response post_bench_stress_start(const Call& c);
http::Response post_bench_stress_stop(const Call& c);

} // namespace vorlix::server
