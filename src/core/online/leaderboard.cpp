#include "core/online/leaderboard.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "core/online/service.h"
#include "core/base/version.h"
#include "core/base/web.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::leaderboard {

namespace {

constexpr const char* TOP_QUERY = "leaderboard?select=user_id,name,avatar,total,cpu_single,cpu_multi,gpu,ram,disk,"
                                  "gpu_name,cpu_name,ram_gb,updated_at&order=total.desc&limit=200";

double steady_now()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

// A row's point field, truncated toward zero; 0 when absent or not a number.
long long points(const ordered_json& row, const char* key)
{
    if (!row.is_object() || !row.contains(key) || !row[key].is_number())
        return 0;
    double v = row[key].get<double>();
    return std::isfinite(v) ? static_cast<long long>(std::trunc(v)) : 0;
}

bench::BenchResult as_result(const ordered_json& row)
{
    bench::BenchResult r;
    r.cpu_single = points(row, "cpu_single");
    r.cpu_multi = points(row, "cpu_multi");
    r.gpu = points(row, "gpu");
    r.ram = points(row, "ram");
    r.disk = points(row, "disk");
    return r;
}

ordered_json row_of(const bench::BenchResult& r, const online::Signed& user)
{
    bench::HwNames hw = r.hw.value_or(bench::HwNames {});
    double ram_gb = std::isfinite(hw.ram) ? std::trunc(hw.ram) : 0;
    return ordered_json {
        { "user_id", user.user_id ? ordered_json(*user.user_id) : ordered_json(nullptr) },
        { "name", utf8::first_characters(user.name.empty() ? NO_NAME : user.name, 64) },
        { "avatar", utf8::first_characters(user.avatar, 400) },
        { "total", r.total.value_or(0) },
        { "cpu_single", r.cpu_single.value_or(0) },
        { "cpu_multi", r.cpu_multi.value_or(0) },
        { "gpu", r.gpu.value_or(0) },
        { "ram", r.ram.value_or(0) },
        { "disk", r.disk.value_or(0) },
        { "gpu_name", utf8::first_characters(hw.gpu, 80) },
        { "cpu_name", utf8::first_characters(hw.cpu, 80) },
        { "ram_gb", static_cast<long long>(ram_gb) },
        { "version", version::VERSION },
        { "updated_at", online::utc_now() },
    };
}

} // namespace

Board::Board(online::Connection& online)
    : m_online(online)
{
}

Result<Submitted> Board::submit(const std::optional<bench::BenchResult>& given, const std::vector<bench::BenchResult>& history)
{
    online::Client net = m_online.client();
    auto user = net.signed_in();
    if (!user)
        return fail("login");
    std::optional<bench::BenchResult> result = given;
    if (!result)
        if (auto i = bench::best_local(history))
            result = history[*i];
    if (!result || result->scale.value_or(1) != bench::SCALE)
        return fail("no_result");

    std::string id = user->user_id.value_or("");
    auto stored = net.rest(
        online::get("leaderboard?user_id=eq." + web::encode(id) + "&select=cpu_single,cpu_multi,gpu,ram", user->access_token));
    if (!stored)
        return std::unexpected(stored.error());
    long long old = stored->is_array() && !stored->empty() ? bench::game_score(as_result((*stored)[0])) : 0;
    long long score = bench::game_score(*result);
    if (old >= score)
        return Submitted { false, old, std::nullopt };

    auto written = net.rest(online::upsert("leaderboard?on_conflict=user_id", row_of(*result, *user), user->access_token));
    if (!written)
        return std::unexpected(written.error());
    m_outdated = true;
    return Submitted { true, score, old };
}

void Board::submit_async(std::optional<bench::BenchResult> given, std::function<std::vector<bench::BenchResult>()> history)
{
    // A background submission reports nothing.
    m_background.start([this, given = std::move(given), history = std::move(history)] {
        // Nobody signed in: not worth reading the history for.
        if (!m_online.client().signed_in())
            return;
        (void)submit(given, history ? history() : std::vector<bench::BenchResult> {});
    });
}

Result<TopList> Board::top(bool force, const std::vector<bench::BenchResult>& history)
{
    online::Client net = m_online.client();
    TopList out;
    std::vector<ordered_json> rows;
    {
        std::lock_guard lock(m_cache.lock);
        // A failed load is tried again on the next call, whatever the time says.
        bool outdated = m_outdated.exchange(false);
        bool due = force || outdated || !m_cache.rows || m_cache.failed
            || steady_now() - m_cache.loaded_at > CACHE_SECONDS;
        if (due) {
            auto loaded = net.rest(online::get(TOP_QUERY));
            if (loaded) {
                std::vector<ordered_json> fresh;
                if (loaded->is_array())
                    for (auto& r : *loaded)
                        if (r.is_object())
                            fresh.push_back(std::move(r));
                m_cache.rows = std::move(fresh);
                m_cache.loaded_at = steady_now();
                m_cache.failed = false;
            } else {
                m_cache.failed = true;
                if (!m_cache.rows)
                    return std::unexpected(loaded.error());
            }
        }
        rows = *m_cache.rows;
        out.stale = m_cache.failed;
    }
    for (auto& r : rows) {
        auto result = as_result(r);
        r["game"] = bench::game_score(result);
        r["cpu"] = bench::cpu_pts(result);
    }
    if (rows.size() > 200)
        rows.resize(200);
    out.rows = std::move(rows);
    try {
        if (auto user = net.signed_in()) {
            out.logged = true;
            out.me = user->user_id;
        }
    } catch (...) {
        // Any failure of the session counts as nobody signed in.
    }
    if (auto i = bench::best_local(history))
        out.local_best = bench::game_score(history[*i]);
    return out;
}

} // namespace vorlix::leaderboard
