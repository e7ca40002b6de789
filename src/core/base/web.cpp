#include "core/base/web.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/base/state_files.h"

namespace vorlix::web {

namespace {

std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool starts_with(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

} // namespace

Config load_config(const std::string& path)
{
    Config c;
    nlohmann::ordered_json j;
    if (system::read_json_object(path, j) != system::JsonFileState::Ok)
        return c;
    auto text = [&](const char* key, std::string& into) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string())
            into = it->get<std::string>();
    };
    for (auto [key, into] : { std::pair { "store_api", &c.store_api }, { "steam_web_api", &c.steam_web_api },
             { "news_rss", &c.news_rss }, { "github_api", &c.github_api } }) {
        std::string v;
        text(key, v);
        if (!v.empty())
            *into = v;
    }
    text("update_repo", c.update_repo);
    text("update_manifest", c.update_manifest);
    text("supabase_url", c.supabase_url);
    if (auto it = j.find("download_hosts"); it != j.end() && it->is_array()) {
        c.download_hosts.clear();
        for (const auto& h : *it)
            if (h.is_string())
                c.download_hosts.push_back(lower(h.get<std::string>()));
    }
    return c;
}

Services::Services(Config config)
    : m_config(std::move(config))
{
}

void Services::configure(Config config)
{
    std::lock_guard lock(m_mutex);
    m_config = std::move(config);
}

Config Services::config() const
{
    std::lock_guard lock(m_mutex);
    return m_config;
}

std::string host_of(std::string_view url)
{
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    auto rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string_view::npos) // user information is never sent
        return {};
    if (!rest.empty() && rest.front() == '[')
        return {};
    return lower(std::string(rest.substr(0, rest.find(':'))));
}

bool Services::allowed(std::string_view url) const
{
    std::string scheme = lower(std::string(url.substr(0, url.find("://") == std::string_view::npos ? 0 : url.find("://"))));
    std::string host = host_of(url);
    if (host.empty())
        return false;
    bool loopback = host == "127.0.0.1" || host == "localhost";
    if (scheme != "https" && !(scheme == "http" && loopback))
        return false;
    Config c = config();
    for (const auto* service : { &c.store_api, &c.steam_web_api, &c.news_rss, &c.github_api, &c.update_manifest, &c.supabase_url })
        if (!service->empty() && host_of(*service) == host)
            return true;
    for (const auto& h : c.download_hosts)
        if (lower(h) == host)
            return true;
    return false;
}

Result<platform::HttpReply> Services::fetch(platform::HttpRequest request, const platform::BodySink& sink) const
{
    for (int hop = 0; hop <= 5; ++hop) {
        if (!allowed(request.url))
            return fail("Адрес не разрешён: " + host_of(request.url));
        // The body of a redirect is not the caller's.
        platform::BodySink guard = [&](std::string_view piece, const platform::HttpReply& head) {
            if (head.status >= 300 && head.status < 400 && !head.header("Location").empty()) {
                return true;
            }
            return sink ? sink(piece, head) : true;
        };
        auto reply = platform::http_fetch(request, sink ? guard : platform::BodySink {});
        if (!reply)
            return reply;
        std::string location = reply->header("Location");
        if (reply->status < 300 || reply->status >= 400 || location.empty())
            return reply;
        if (starts_with(location, "/")) {
            auto scheme = request.url.find("://");
            auto path = request.url.find('/', scheme + 3);
            location = request.url.substr(0, path) + location;
        }
        request.url = location;
        request.method = "GET";
        request.body.clear();
    }
    return fail("Слишком много перенаправлений");
}

std::string encode(std::string_view text, std::string_view keep)
{
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~' || keep.find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

} // namespace vorlix::web
