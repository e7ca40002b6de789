#include "core/bench/history.h"

#include <optional>

#include "core/base/data_folder.h"
#include "core/base/state_files.h"

namespace vorlix::bench {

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

} // namespace

ordered_json result_json(const BenchResult& r)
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

BenchResult result_from(const ordered_json& j)
{
    BenchResult r;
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
        r.hw = HwNames { text(*it, "cpu").value_or(""), text(*it, "gpu").value_or(""), real(*it, "ram").value_or(0) };
    r.type = text(j, "type");
    return r;
}

std::string HISTORY()
{
    return system::join(system::APP_DIR(), "bench_history.json");
}

namespace {

std::vector<BenchResult> read_history(const std::string& file, system::JsonFileState& state)
{
    ordered_json j;
    state = system::read_state_file(file, j, system::JsonShape::Array);
    std::vector<BenchResult> out;
    if (state != system::JsonFileState::Ok)
        return out;
    for (const auto& item : j)
        if (item.is_object())
            out.push_back(result_from(item));
    return out;
}

} // namespace

History::History(std::string file)
    : m_file(std::move(file))
{
}

std::vector<BenchResult> History::load() const
{
    system::JsonFileState state;
    return read_history(m_file, state);
}

Status History::save(const BenchResult& result)
{
    std::lock_guard lock(m_lock);
    system::JsonFileState state;
    auto history = read_history(m_file, state);
    if (state == system::JsonFileState::Unreadable)
        return std::unexpected(Error { "Не удалось прочитать историю тестов: файл bench_history.json занят другой программой", 0 });
    ordered_json list = ordered_json::array();
    for (const auto& r : with_newest(std::move(history), result))
        list.push_back(result_json(r));
    auto saved = system::write_json(m_file, list);
    // After the write: a reader that saw the old count may have read either file, and the
    // new count makes it read again.
    ++m_generation;
    return saved;
}

} // namespace vorlix::bench
