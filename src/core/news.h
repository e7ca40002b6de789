// The news feed: announcements of the installed Steam games from the Steam news service and
// general game news from the StopGame feed, merged newest first and kept for 30 minutes. A
// news link is opened only when the last gathering produced it (`allowed`).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/news_text.h"
#include "platform/error.h"

namespace vorlix::news {

inline constexpr const char* UA = "Mozilla/5.0 Vorlix";

struct Feed {
    std::string name;
    std::string url;
};
// The feeds: StopGame at its configured address.
std::vector<Feed> RSS();

// Newest first, at most 40. `games`: (appid, name) of the installed Steam games, in order.
std::vector<NewsItem> get(const std::vector<std::pair<long long, std::string>>& games, bool force);
// Whether `url` is one of the addresses of the last gathering.
bool allowed(const std::string& url);

// The body of a GET with `UA`; a failure or a status other than 200 is an Error.
Result<std::string> _get(const std::string& url, int timeout_ms = 10'000);
std::vector<NewsItem> _steam(long long appid, const std::string& name);
std::vector<NewsItem> _rss(const std::string& source, const std::string& url);

// Forgets the cache (a new run).
void reset();

} // namespace vorlix::news
