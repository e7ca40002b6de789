#include "core/online.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "core/web.h"

namespace vorlix::online {

namespace {

Client real()
{
    Client c;
    c.signed_in = []() -> std::optional<Signed> {
        auto s = auth::session();
        if (!s)
            return std::nullopt;
        auto user = auth::me();
        if (!user)
            return std::nullopt;
        return Signed { s->access_token, user->id, user->name, user->avatar };
    };
    c.rest = [](const Rest& r) {
        return auth::_req(r.path, r.method, r.body ? &*r.body : nullptr, r.token.value_or(""), r.prefer.value_or(""));
    };
    c.rest_error = [](const auth::ReqFailure& f) { return auth::_err(f); };
    c.backend = [] {
        auto cfg = auth::config();
        return cfg ? Backend { cfg->supabase_url, cfg->supabase_anon_key, cfg->ai_function } : Backend {};
    };
    c.send = [](platform::HttpRequest r) { return web::fetch(std::move(r)); };
    return c;
}

std::mutex g_mutex;
Client g_client = real();

} // namespace

Client client()
{
    std::lock_guard lock(g_mutex);
    return g_client;
}

void install(Client c)
{
    Client fallback = real();
    if (!c.signed_in)
        c.signed_in = fallback.signed_in;
    if (!c.rest)
        c.rest = fallback.rest;
    if (!c.rest_error)
        c.rest_error = fallback.rest_error;
    if (!c.backend)
        c.backend = fallback.backend;
    if (!c.send)
        c.send = fallback.send;
    std::lock_guard lock(g_mutex);
    g_client = std::move(c);
}

Rest get(std::string path, std::optional<std::string> token)
{
    Rest r;
    r.path = std::move(path);
    r.token = std::move(token);
    return r;
}

Rest upsert(std::string path, nlohmann::ordered_json row, std::string token)
{
    Rest r;
    r.path = std::move(path);
    r.method = "POST";
    r.body = std::move(row);
    r.token = std::move(token);
    r.prefer = "resolution=merge-duplicates,return=minimal";
    return r;
}

std::string bearer(const std::string& token)
{
    return "Bearer " + token;
}

std::string utc_now()
{
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm {};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

} // namespace vorlix::online
