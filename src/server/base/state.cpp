#include "server/base/state.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/base/elevation.h"
#include "core/hardware/hardware.h"
#include "platform/platform.h"
#include "server/base/call.h"

using nlohmann::ordered_json;

namespace vorlix::server {

bench::Hooks bench_hooks(hardware::UsageBaseline& usage)
{
    bench::Hooks h = bench::system_hooks();
    h.cpu_load = [&usage]() -> std::optional<double> {
        auto u = hardware::usage(usage);
        if (auto it = u.find("cpu"); it != u.end() && it->is_number())
            return it->get<double>();
        return std::nullopt;
    };
    return h;
}

void GameList::publish(std::shared_ptr<const std::vector<GameEntry>> list, bool done)
{
    std::lock_guard lock(m_write);
    m_value.store(std::make_shared<const Value>(Value { std::move(list), done }));
}

void GameList::store(std::shared_ptr<const std::vector<GameEntry>> list)
{
    std::lock_guard lock(m_write);
    m_value.store(std::make_shared<const Value>(Value { std::move(list), m_value.load()->done }));
}

void GameList::set_done(bool done)
{
    std::lock_guard lock(m_write);
    m_value.store(std::make_shared<const Value>(Value { m_value.load()->list, done }));
}

State::State(GameSources game_sources)
    : laptop(system::IS_WINDOWS() && platform::sysinfo().has_battery())
    , sources(std::move(game_sources))
    , web(WEB())
    , games_job("поиск игр", log_error)
    , tweaks_job("твики", log_error)
    , drivers(log_error)
    , update_job("обновление", log_error)
{
}

State::~State()
{
    std::lock_guard lock(m_threads_mutex);
    for (auto& t : m_threads)
        if (t.joinable())
            t.join();
}

void State::own_thread(std::function<void()> work)
{
    std::lock_guard lock(m_threads_mutex);
    m_threads.emplace_back(std::move(work));
}

std::optional<ordered_json> State::est_get(long long appid) const
{
    std::lock_guard lock(m_est_mutex);
    auto it = m_est.find(appid);
    if (it == m_est.end())
        return std::nullopt;
    return it->second;
}

void State::est_put(long long appid, ordered_json estimate)
{
    std::lock_guard lock(m_est_mutex);
    m_est[appid] = std::move(estimate);
}

void State::est_clear()
{
    std::lock_guard lock(m_est_mutex);
    m_est.clear();
}

std::pair<double, double> State::scores() const
{
    auto h = hardware.load();
    return h ? h->scores : std::pair<double, double> { 100, 100 };
}

std::pair<bool, bool> State::known() const
{
    auto h = hardware.load();
    return h ? h->known : std::pair<bool, bool> { false, false };
}

std::optional<GameEntry> State::find_game(const std::string& id) const
{
    auto games = this->games.load();
    if (!games)
        return std::nullopt;
    for (const auto& g : *games)
        if (g.id == id)
            return g;
    return std::nullopt;
}

double now_seconds()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

} // namespace vorlix::server
