#include "core/games/steam_store.h"

#include <mutex>

#include "core/base/data_folder.h"
#include "core/games/db.h"
#include "core/base/state_files.h"
#include "core/base/web.h"

namespace vorlix::steam_store {

namespace {

std::optional<std::string> get(const web::Services& web, const std::string& path_and_query)
{
    platform::HttpRequest r;
    r.url = web.config().store_api + path_and_query;
    r.headers = { { "User-Agent", UA } };
    r.timeout_ms = 10'000;
    auto reply = web.fetch(r);
    if (!reply || reply->status != 200)
        return std::nullopt;
    return reply->body;
}

} // namespace

std::string CACHE_FILE()
{
    return system::join(system::APP_DIR(), "requirements_cache.json");
}

Store::Store(const web::Services& web, std::string file)
    : m_web(web)
    , m_file(std::move(file))
{
}

// Under m_lock.
void Store::load_once()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_cache = nlohmann::ordered_json::object();
    nlohmann::ordered_json j;
    auto state = system::read_state_file(m_file, j);
    m_unreadable = state == system::JsonFileState::Unreadable;
    if (state == system::JsonFileState::Ok)
        m_cache = std::move(j);
}

// Under m_lock. A failed write is ignored: the entries stay in memory for the run, as they
// do when the file could not be read (it is then not replaced).
void Store::save()
{
    if (m_unreadable)
        return;
    (void)system::write_json(m_file, m_cache);
}

std::optional<double> rate_gpu(std::string_view name)
{
    auto r = games_db::gpu_score(name);
    return r.known ? std::optional<double>(r.score) : std::nullopt;
}

std::optional<double> rate_cpu(std::string_view name)
{
    // Only processors the table names: no guess from threads and clock.
    if (!games_db::cpu_known(name))
        return std::nullopt;
    return games_db::cpu_score(name).score;
}

std::vector<SearchItem> search(const web::Services& web, const std::string& term)
{
    auto body = get(web, "/api/storesearch/?term=" + web::encode(term, "/") + "&l=russian&cc=IE");
    if (!body)
        return {};
    return parse_search(*body).value_or(std::vector<SearchItem> {});
}

std::optional<Requirements> Store::requirements(long long appid)
{
    std::string key = std::to_string(appid);
    {
        std::lock_guard lock(m_lock);
        load_once();
        if (auto it = m_cache.find(key); it != m_cache.end())
            if (auto r = requirements_from_json(*it))
                return r;
    }
    // The request runs outside the lock: two requests for one id may both fetch, and the
    // later store wins (both hold the same data).
    auto body = get(m_web, "/api/appdetails?appids=" + key + "&l=english&cc=IE");
    if (!body)
        return std::nullopt;
    auto r = parse_details(*body, appid, rate_gpu, rate_cpu);
    if (!r)
        return std::nullopt;
    std::lock_guard lock(m_lock);
    load_once();
    m_cache[key] = to_json(*r);
    save();
    return r;
}

StoreGame game_row(const Requirements& r, long long appid, const std::string& name)
{
    StoreGame g;
    g.name = r.name ? r.name : (name.empty() ? std::nullopt : std::optional<std::string>(name));
    g.appid = appid;
    struct Try {
        const std::optional<ReqBlock>* block;
        double target;
        const char* source;
    };
    // A PC exactly meeting the recommended requirements runs the game at 75 FPS, one
    // exactly meeting the minimum at 40 (1080p).
    for (const Try& t : { Try { &r.rec, 75, "rec" }, Try { &r.min, 40, "min" } }) {
        const auto& b = *t.block;
        if (!b || !b->gpu || *b->gpu == 0)
            continue;
        double rg = *b->gpu / 100;
        double rc = (b->cpu && *b->cpu != 0 ? *b->cpu : *b->gpu) / 100;
        double w = 0.4;
        double power = 1 / ((1 - w) / rg + w / rc);
        g.base = t.target / power;
        g.ram = b->ram;
        g.vram = b->vram;
        g.source = t.source;
        g.req_gpu = b->gpu_txt;
        g.req_cpu = b->cpu_txt;
        break;
    }
    return g;
}

std::optional<StoreGame> Store::game_from_req(long long appid, const std::string& name)
{
    auto r = requirements(appid);
    if (!r)
        return std::nullopt;
    return game_row(*r, appid, name);
}

std::optional<long long> Store::match_appid(const std::string& name)
{
    std::string want = _norm(name);
    // An empty name would be the start of every store name.
    if (want.empty())
        return std::nullopt;
    std::string key = "name:" + want;
    {
        std::lock_guard lock(m_lock);
        load_once();
        if (auto it = m_cache.find(key); it != m_cache.end())
            return it->is_number_integer() ? std::optional<long long>(it->get<long long>()) : std::nullopt;
    }
    auto items = search(m_web, name);
    std::optional<long long> found;
    for (const auto& it : items) {
        std::string n = _norm(it.name);
        bool match = !n.empty() && (n == want || n.rfind(want, 0) == 0 || want.rfind(n, 0) == 0);
        if (match) {
            found = it.appid;
            break;
        }
    }
    // Nothing found at all (no results or a failed request) is not kept: a later run asks again.
    if (!items.empty()) {
        std::lock_guard lock(m_lock);
        load_once();
        m_cache[key] = found ? nlohmann::ordered_json(*found) : nlohmann::ordered_json();
        save();
    }
    return found;
}

} // namespace vorlix::steam_store
