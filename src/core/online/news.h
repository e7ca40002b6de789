// The news feed: announcements of the installed Steam games from the Steam news service and
// general game news from the StopGame feed, merged newest first and kept for 30 minutes. A
// news link is opened only when the last gathering produced it (`allowed`).
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/background.h"
#include "core/online/news_text.h"
#include "core/base/web.h"
#include "platform/error.h"

namespace vorlix::news {

inline constexpr const char* UA = "Mozilla/5.0 Vorlix";

struct Source {
    std::string name;
    std::string url;
};

// The news as the program gathers it: the last gathering's items and addresses, and the
// services reached through `web`, which must outlive it. The state holds the program's one.
class Feed {
public:
    explicit Feed(const web::Services& web);
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // The feeds: StopGame at its configured address.
    std::vector<Source> RSS() const;

    // Newest first, at most 40. `games`: (appid, name) of the installed Steam games, in order.
    std::vector<NewsItem> get(const std::vector<std::pair<long long, std::string>>& games, bool force);
    // Whether `url` is one of the addresses of the last gathering.
    bool allowed(const std::string& url) const;

    // The body of a GET with `UA`; a failure or a status other than 200 is an Error.
    Result<std::string> _get(const std::string& url, int timeout_ms = 10'000) const;
    std::vector<NewsItem> _steam(long long appid, const std::string& name) const;
    std::vector<NewsItem> _rss(const std::string& source, const std::string& url) const;

private:
    struct Cache {
        double at = 0;
        std::vector<NewsItem> items;
        std::set<std::string> urls;
    };

    const web::Services& m_web;
    mutable std::mutex m_lock;
    Cache m_cache;
    // Last: waits for the fetching threads (a source that hangs outlives its gathering).
    jobs::Background m_background;
};

} // namespace vorlix::news
