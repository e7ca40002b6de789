#include "server/bench/json.h"
#include "server/base/json_values.h"

#include "core/bench/history.h"

namespace vorlix::server {

using nlohmann::ordered_json;

ordered_json bench_state_json(const bench::BenchState& s)
{
    ordered_json j = { { "state", bench::stage_name(s.state) }, { "step", s.step }, { "progress", s.progress },
        { "result", s.result ? bench::result_json(*s.result) : ordered_json(nullptr) }, { "error", s.error } };
    if (s.medium)
        j["kind"] = "medium";
    return j;
}

ordered_json calibration_json(const bench::Calibration& c)
{
    return { { "gpu", c.gpu }, { "cpu", c.cpu }, { "date", c.date }, { "sustain", c.sustain },
        { "mpix", { { "mpix720", c.mpix720 }, { "mpix1080", c.mpix1080 }, { "mpix1440", c.mpix1440 } } },
        { "cpu_single", or_null(c.cpu_single) }, { "cpu_multi", or_null(c.cpu_multi) }, { "renderer", c.renderer } };
}

ordered_json sensors_json(const std::optional<bench::Sensors>& s)
{
    if (!s)
        return nullptr;
    return { { "temp", or_null(s->temp) }, { "util", or_null(s->util) }, { "power", or_null(s->power) },
        { "clock", or_null(s->clock) }, { "fan", or_null(s->fan) } };
}

ordered_json stress_json(const bench::StressRecord& r)
{
    ordered_json samples = ordered_json::array();
    for (const auto& s : r.samples)
        samples.push_back({ { "t", s.t }, { "cpu", or_null(s.cpu) }, { "freq", or_null(s.freq) }, { "gpu", sensors_json(s.gpu) } });
    if (!r.ever)
        return { { "running", false }, { "samples", std::move(samples) } };
    ordered_json j = { { "running", r.running }, { "started", r.started }, { "stop_at", r.stop_at },
        { "samples", std::move(samples) }, { "cpu", r.cpu }, { "limit", r.limit }, { "reason", r.reason },
        { "max_temp", or_null(r.max_temp) } };
    if (r.left)
        j["left"] = *r.left;
    return j;
}

} // namespace vorlix::server
