#include "core/online/service.h"

#include <chrono>
#include <ctime>

namespace vorlix::online {

Client real_client(auth::Auth& auth, const web::Services& web)
{
    Client c;
    c.signed_in = [&auth]() -> std::optional<Signed> {
        auto s = auth.session();
        if (!s)
            return std::nullopt;
        auto user = auth.me();
        if (!user)
            return std::nullopt;
        return Signed { s->access_token, user->id, user->name, user->avatar };
    };
    c.rest = [&auth](const Rest& r) {
        return auth._req(r.path, r.method, r.body ? &*r.body : nullptr, r.token.value_or(""), r.prefer.value_or(""));
    };
    c.backend = [&auth] {
        auto cfg = auth.config();
        return cfg ? Backend { cfg->supabase_url, cfg->supabase_anon_key, cfg->ai_function } : Backend {};
    };
    c.send = [&web](platform::HttpRequest r) { return web.fetch(std::move(r)); };
    return c;
}

Connection::Connection(Client real)
    : m_real(std::move(real))
    , m_client(m_real)
{
}

Client Connection::client() const
{
    std::lock_guard lock(m_mutex);
    return m_client;
}

void Connection::install(Client c)
{
    if (!c.signed_in)
        c.signed_in = m_real.signed_in;
    if (!c.rest)
        c.rest = m_real.rest;
    if (!c.backend)
        c.backend = m_real.backend;
    if (!c.send)
        c.send = m_real.send;
    std::lock_guard lock(m_mutex);
    m_client = std::move(c);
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
