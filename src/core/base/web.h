// The program's outside web services: their addresses (settings in config.json, with the real
// public defaults) and the one way to reach them. Every request goes through
// `Services::fetch`, which contacts only the configured hosts, over HTTPS (plain HTTP only to
// a loopback address, for local test services), and follows a redirect only to another
// configured host. The state holds the program's one `Services`; a test makes its own.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/net.h"

namespace vorlix::web {

struct Config {
    std::string store_api = "https://store.steampowered.com";    // store search and app details
    std::string steam_web_api = "https://api.steampowered.com";  // the news service
    std::string news_rss = "https://rss.stopgame.ru/rss_news.xml"; // the StopGame news feed
    std::string github_api = "https://api.github.com";           // the release API
    std::string update_repo;                                       // owner/name, "" = none
    std::string update_manifest;                                   // address, "" = none
    std::string supabase_url;                                      // the backend service, "" = none
    // Where installers may be downloaded from (a release asset redirects to the second).
    std::vector<std::string> download_hosts { "github.com", "objects.githubusercontent.com",
        "release-assets.githubusercontent.com" };
};

// config.json's keys "store_api", "steam_web_api", "news_rss", "github_api", "update_repo",
// "update_manifest", "supabase_url", "download_hosts"; absent or unreadable keys keep their
// defaults.
Config load_config(const std::string& path);

// The configuration in use and the requests made through it. Any thread may call it.
class Services {
public:
    // `config`: the addresses in use until `configure` (the defaults when not given).
    explicit Services(Config config = {});
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    void configure(Config config);
    Config config() const;

    // Whether `fetch` may contact this address.
    bool allowed(std::string_view url) const;
    // One request to an allowed address; redirects (at most 5) are followed to allowed hosts
    // only. A refused address is an Error.
    Result<platform::HttpReply> fetch(platform::HttpRequest request, const platform::BodySink& sink = {}) const;

private:
    mutable std::mutex m_mutex;
    Config m_config;
};

// The host of an address ("" when it is none), lower case, without port.
std::string host_of(std::string_view url);

// Percent-encodes UTF-8 text for a query value; `keep` characters stay as they are.
std::string encode(std::string_view text, std::string_view keep = "");

} // namespace vorlix::web
