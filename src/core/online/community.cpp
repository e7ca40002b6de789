#include "core/online/community.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "common/json_text.h"
#include "common/published.h"
#include "core/base/data_folder.h"
#include "core/online/service.h"
#include "core/base/state_files.h"
#include "core/base/version.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::community {

namespace {

double now()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

} // namespace

Figures::Figures(online::Connection& online)
    : m_online(online)
{
}

std::optional<Figures::Table> Figures::read_cache()
{
    ordered_json j;
    auto state = system::read_state_file(CACHE(), j);
    m_cache_unreadable = state == system::JsonFileState::Unreadable;
    if (state != system::JsonFileState::Ok || !j.contains("stats") || !j.contains("t") || !j["stats"].is_object()
        || !j["t"].is_number())
        return std::nullopt;
    Table f;
    f.t = j["t"].get<double>();
    for (auto it = j["stats"].begin(); it != j["stats"].end(); ++it) {
        // A key that is not a whole number is no game, and a count that is not an integer
        // is no count: both are skipped.
        long long appid = 0;
        const std::string& key = it.key();
        auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), appid);
        if (ec != std::errc() || end != key.data() + key.size())
            continue;
        const auto& v = it.value();
        if (!v.is_object() || !v.contains("n") || !v.contains("med") || !v["n"].is_number_integer() || !v["med"].is_number())
            continue;
        f.stats[appid] = { v["n"].get<long long>(), v["med"].get<double>() };
    }
    return f;
}

void Figures::write_cache(const Table& f) const
{
    if (m_cache_unreadable)
        return;
    ordered_json stats = ordered_json::object();
    for (const auto& [appid, s] : f.stats)
        stats[std::to_string(appid)] = { { "n", s.n }, { "med", s.med } };
    (void)system::write_json(CACHE(), ordered_json { { "t", f.t }, { "stats", std::move(stats) } });
}

std::string CACHE()
{
    return system::join(system::APP_DIR(), "community_fps.json");
}

void Figures::refresh()
{
    std::lock_guard lock(m_refresh);
    auto current = m_table.load();
    if (current->t == 0)
        if (auto cached = read_cache()) {
            m_table.store(std::make_shared<const Table>(std::move(*cached)));
            current = m_table.load();
        }
    if (now() - current->t < TTL)
        return;
    auto rows = m_online.client().rest(online::get("fps_stats?select=appid,n,med"));
    if (!rows)
        return;
    Table fresh;
    fresh.t = now();
    if (rows->is_array())
        for (const auto& r : *rows) {
            if (!r.is_object() || !r.contains("appid") || !r["appid"].is_number_integer())
                continue;
            if (!r.contains("med") || !r["med"].is_number() || r["med"].get<double>() == 0)
                continue;
            long long n = r.contains("n") && r["n"].is_number_integer() ? r["n"].get<long long>() : 0;
            fresh.stats[r["appid"].get<long long>()] = { n, r["med"].get<double>() };
        }
    m_table.store(std::make_shared<const Table>(fresh));
    write_cache(fresh);
}

std::pair<std::optional<double>, long long> Figures::factor(std::optional<long long> appid) const
{
    if (!appid || *appid == 0)
        return { std::nullopt, 0 };
    auto figures = m_table.load();
    auto it = figures->stats.find(*appid);
    if (it == figures->stats.end() || it->second.n < 1)
        return { std::nullopt, 0 };
    double n = static_cast<double>(it->second.n);
    double f = 1 + (it->second.med - 1) * n / (n + 2);
    return { std::clamp(f, 0.6, 1.6), it->second.n };
}

std::shared_ptr<const void> Figures::token() const
{
    return m_table.load();
}

bool Figures::report(std::optional<long long> appid, double ratio, const ReportHw& hw)
{
    if (!appid || *appid == 0 || !std::isfinite(ratio))
        return false;
    online::Client net = m_online.client();
    auto user = net.signed_in();
    if (!user)
        return false;
    double r = std::nearbyint(std::clamp(ratio, 0.3, 3.0) * 1000) / 1000;
    ordered_json row {
        { "user_id", user->user_id ? ordered_json(*user->user_id) : ordered_json(nullptr) },
        { "appid", *appid },
        { "ratio", r },
        { "gpu_name", utf8::first_characters(hw.gpu, 80) },
        { "cpu_name", utf8::first_characters(hw.cpu, 80) },
        { "version", version::VERSION },
        { "updated_at", online::utc_now() },
    };
    return net.rest(online::upsert("fps_reports?on_conflict=user_id,appid", std::move(row), user->access_token)).has_value();
}

void Figures::report_async(std::optional<long long> appid, double ratio, ReportHw hw)
{
    // A failed report is dropped without a message.
    m_background.start([this, appid, ratio, hw = std::move(hw)] { (void)report(appid, ratio, hw); });
}

void Figures::set_stats(std::map<long long, Stat> stats, double fetched_at)
{
    m_table.store(std::make_shared<const Table>(Table { std::move(stats), fetched_at }));
}

} // namespace vorlix::community
