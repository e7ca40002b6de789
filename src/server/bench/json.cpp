#include "server/bench/json.h"
#include "server/base/json_values.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/base/data_folder.h"
#include "core/base/state_files.h"

namespace vorlix::server {

using nlohmann::ordered_json;

namespace {

template <typename T>
void put(ordered_json& j, const char* key, const std::optional<T>& v)
{
    if (v)
        j[key] = *v;
}

std::optional<long long> whole(const ordered_json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_number())
        return std::nullopt;
    return it->is_number_integer() ? it->get<long long>() : static_cast<long long>(it->get<double>());
}

std::optional<double> real(const ordered_json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? std::optional(it->get<double>()) : std::nullopt;
}

std::optional<std::string> text(const ordered_json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
}

// Saves are read-modify-write of one file.
std::mutex& history_lock()
{
    static std::mutex m;
    return m;
}

} // namespace

ordered_json bench_result_json(const bench::BenchResult& r)
{
    ordered_json j = ordered_json::object();
    put(j, "cpu_single", r.cpu_single);
    put(j, "cpu_multi", r.cpu_multi);
    put(j, "cores", r.cores);
    put(j, "ram_gbs", r.ram_gbs);
    put(j, "ram", r.ram);
    put(j, "disk_w", r.disk_w);
    put(j, "disk_r", r.disk_r);
    put(j, "disk", r.disk);
    put(j, "scale", r.scale);
    put(j, "renderer", r.renderer);
    put(j, "gpu_mpix", r.gpu_mpix);
    put(j, "gpu", r.gpu);
    put(j, "total", r.total);
    put(j, "date", r.date);
    if (r.hw)
        j["hw"] = { { "cpu", r.hw->cpu }, { "gpu", r.hw->gpu }, { "ram", r.hw->ram } };
    put(j, "type", r.type);
    return j;
}

bench::BenchResult bench_result_from(const ordered_json& j)
{
    bench::BenchResult r;
    if (!j.is_object())
        return r;
    r.cpu_single = whole(j, "cpu_single");
    r.cpu_multi = whole(j, "cpu_multi");
    r.cores = whole(j, "cores");
    r.ram_gbs = real(j, "ram_gbs");
    r.ram = whole(j, "ram");
    r.disk_w = whole(j, "disk_w");
    r.disk_r = whole(j, "disk_r");
    r.disk = whole(j, "disk");
    r.scale = whole(j, "scale");
    r.renderer = text(j, "renderer");
    r.gpu_mpix = whole(j, "gpu_mpix");
    r.gpu = whole(j, "gpu");
    r.total = whole(j, "total");
    r.date = text(j, "date");
    if (auto it = j.find("hw"); it != j.end() && it->is_object())
        r.hw = bench::HwNames { text(*it, "cpu").value_or(""), text(*it, "gpu").value_or(""), real(*it, "ram").value_or(0) };
    r.type = text(j, "type");
    return r;
}

ordered_json bench_state_json(const bench::BenchState& s)
{
    ordered_json j = { { "state", bench::stage_name(s.state) }, { "step", s.step }, { "progress", s.progress },
        { "result", s.result ? bench_result_json(*s.result) : ordered_json(nullptr) }, { "error", s.error } };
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
    put(j, "left", r.left);
    return j;
}

std::string HISTORY()
{
    return system::join(system::APP_DIR(), "bench_history.json");
}

namespace {

std::atomic<unsigned long long> g_history_generation { 0 };

std::vector<bench::BenchResult> read_history(system::JsonFileState& state)
{
    ordered_json j;
    state = system::read_state_file(HISTORY(), j, system::JsonShape::Array);
    std::vector<bench::BenchResult> out;
    if (state != system::JsonFileState::Ok)
        return out;
    for (const auto& item : j)
        if (item.is_object())
            out.push_back(bench_result_from(item));
    return out;
}

} // namespace

std::vector<bench::BenchResult> load_history()
{
    system::JsonFileState state;
    return read_history(state);
}

Status save_history(const bench::BenchResult& result)
{
    std::lock_guard lock(history_lock());
    system::JsonFileState state;
    auto history = read_history(state);
    if (state == system::JsonFileState::Unreadable)
        return std::unexpected(Error { "Не удалось прочитать историю тестов: файл bench_history.json занят другой программой", 0 });
    ordered_json list = ordered_json::array();
    for (const auto& r : bench::with_newest(std::move(history), result))
        list.push_back(bench_result_json(r));
    auto saved = system::write_json(HISTORY(), list);
    // After the write: a reader that saw the old count may have read either file, and the
    // new count makes it read again.
    ++g_history_generation;
    return saved;
}

unsigned long long history_generation()
{
    return g_history_generation.load();
}

} // namespace vorlix::server
