// The benchmark routes: the quick run and its graphics figure, the history, the medium run
// and its calibration, the stress test and the NVIDIA sensors.
#include <cmath>

#include "core/bench/bench.h"
#include "core/hardware/hardware.h"
#include "core/online/leaderboard.h"
#include "core/base/settings.h"
#include "server/bench/json.h"
#include "server/bench/routes.h"
#include "server/base/call.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_bench_status(const Call& c)
{
    return send(200, bench_state_json(*c.st.bench.state()));
}

http::Response get_bench_history(const Call& c)
{
    ordered_json list = ordered_json::array();
    for (const auto& r : c.st.history.load())
        list.push_back(bench::result_json(r));
    return send(200, list);
}

http::Response post_bench_quick(const Call& c)
{
    return send(200, ordered_json { { "ok", c.st.bench.start_quick() } });
}

http::Response post_bench_gpu(const Call& c)
{
    bench::HwNames names;
    if (auto hw = c.st.hardware.load()) {
        names.cpu = hw->hw.cpu ? hw->hw.cpu->name : "";
        names.gpu = hw->gpu.name;
        names.ram = static_cast<double>(hw->hw.ram.total_gb);
    }
    auto r = c.st.bench.finish_quick(c.number("mpix"), names, c.text("renderer"));
    // A failed write is the server's failure, reported as such.
    if (auto saved = c.st.history.save(r); !saved)
        throw std::runtime_error("bench_history.json: " + saved.error().message);
    if (r.total.value_or(0) != 0)
        c.st.leaderboard.submit_async(r, [&st = c.st] { return st.history.load(); });
    return send(200, bench::result_json(r));
}

http::Response post_bench_medium(const Call& c)
{
    return send(200, ordered_json { { "ok", c.st.bench.start_medium() } });
}

http::Response post_bench_medium_gpu(const Call& c)
{
    auto calib = c.st.bench.finish_medium(c.number("mpix720"), c.number("mpix1080"), c.number("mpix1440"),
        c.number("sustain", 1), c.text("renderer"), c.st.scores());
    auto j = calibration_json(calib);
    if (auto u = c.st.settings.update(ordered_json { { "calib", j } }); !u)
        throw std::runtime_error("settings.json: " + u.error().message);
    c.st.est_clear();
    return send(200, j);
}

http::Response get_bench_stress(const Call& c)
{
    return send(200, stress_json(c.st.bench.stress_status()));
}

http::Response get_bench_sensors(const Call&)
{
    return send(200, ordered_json { { "gpu", sensors_json(bench::gpu_sensors()) } });
}

http::Response post_bench_stress_start(const Call& c)
{
    double minutes = std::clamp(std::trunc(c.number("minutes", 10)), 1.0, 30.0);
    return send(200, ordered_json { { "ok", c.st.bench.start_stress(minutes, c.flag("cpu", true), 87) } });
}

http::Response post_bench_stress_stop(const Call& c)
{
    c.st.bench.stop_stress(bench::REASON_MANUAL);
    return send(200, ordered_json { { "ok", true } });
}

} // namespace vorlix::server
