#include "core/steam_store.h"

#include <mutex>

#include "core/games_db.h"
#include "core/system.h"
#include "core/web.h"

namespace vorlix::steam_store {

namespace {

std::mutex g_lock; // the cache in memory and its file
bool g_loaded = false;
nlohmann::ordered_json g_cache = nlohmann::ordered_json::object();
bool g_unreadable = false;

// Under g_lock.
void load_once()
{
    if (g_loaded)
        return;
    g_loaded = true;
    g_cache = nlohmann::ordered_json::object();
    nlohmann::ordered_json j;
    auto state = system::read_state_file(CACHE_FILE(), j);
    g_unreadable = state == system::JsonFileState::Unreadable;
    if (state == system::JsonFileState::Ok)
        g_cache = std::move(j);
}

// Under g_lock. A failed write is ignored: the entries stay in memory for the run, as they
// do when the file could not be read (it is then not replaced).
void save()
{
    if (g_unreadable)
        return;
    (void)system::write_json(CACHE_FILE(), g_cache);
}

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

std::optional<Requirements> requirements(const web::Services& web, long long appid)
{
    std::string key = std::to_string(appid);
    {
        std::lock_guard lock(g_lock);
        load_once();
        if (auto it = g_cache.find(key); it != g_cache.end())
            if (auto r = requirements_from_json(*it))
                return r;
    }
    // The request runs outside the lock: two requests for one id may both fetch, and the
    // later store wins (both hold the same data).
    auto body = get(web, "/api/appdetails?appids=" + key + "&l=english&cc=IE");
    if (!body)
        return std::nullopt;
    auto r = parse_details(*body, appid, rate_gpu, rate_cpu);
    if (!r)
        return std::nullopt;
    std::lock_guard lock(g_lock);
    load_once();
    g_cache[key] = to_json(*r);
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

std::optional<StoreGame> game_from_req(const web::Services& web, long long appid, const std::string& name)
{
    auto r = requirements(web, appid);
    if (!r)
        return std::nullopt;
    return game_row(*r, appid, name);
}

std::optional<long long> match_appid(const web::Services& web, const std::string& name)
{
    std::string want = _norm(name);
    // An empty name would be the start of every store name.
    if (want.empty())
        return std::nullopt;
    std::string key = "name:" + want;
    {
        std::lock_guard lock(g_lock);
        load_once();
        if (auto it = g_cache.find(key); it != g_cache.end())
            return it->is_number_integer() ? std::optional<long long>(it->get<long long>()) : std::nullopt;
    }
    auto items = search(web, name);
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
        std::lock_guard lock(g_lock);
        load_once();
        g_cache[key] = found ? nlohmann::ordered_json(*found) : nlohmann::ordered_json();
        save();
    }
    return found;
}

void reload_cache()
{
    std::lock_guard lock(g_lock);
    g_loaded = false;
    g_cache = nlohmann::ordered_json::object();
}

} // namespace vorlix::steam_store
