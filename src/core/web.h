// The program's outside web services: their addresses (settings in config.json, with the real
// public defaults) and the one way to reach them. Every request goes through `fetch`, which
// contacts only the configured hosts, over HTTPS (plain HTTP only to a loopback address, for
// local test services), and follows a redirect only to another configured host.
#pragma once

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

// The configuration in use (the defaults until `configure`).
void configure(Config config);
Config config();

// The host of an address ("" when it is none), lower case, without port.
std::string host_of(std::string_view url);
// Whether `fetch` may contact this address.
bool allowed(std::string_view url);

// One request to an allowed address; redirects (at most 5) are followed to allowed hosts
// only. A refused address is an Error.
Result<platform::HttpReply> fetch(platform::HttpRequest request, const platform::BodySink& sink = {});

// Percent-encodes UTF-8 text for a query value; `keep` characters stay as they are.
std::string encode(std::string_view text, std::string_view keep = "");

} // namespace vorlix::web
