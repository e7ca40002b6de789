#include "core/online/news.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/base/web.h"
#include "platform/xml.h"

namespace vorlix::news {

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What the fetching threads hand back; they may outlive the gathering that started them.
struct Gathering {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::vector<NewsItem>> lists; // in the order they arrived
    std::vector<bool> done;
    bool closed = false;
};

} // namespace

Feed::Feed(const web::Services& web)
    : m_web(web)
{
}

std::vector<Source> Feed::RSS() const
{
    return { { "StopGame", m_web.config().news_rss } };
}

Result<std::string> Feed::_get(const std::string& url, int timeout_ms) const
{
    platform::HttpRequest r;
    r.url = url;
    r.headers = { { "User-Agent", UA } };
    r.timeout_ms = timeout_ms;
    auto reply = m_web.fetch(r);
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->status != 200)
        return fail("HTTP " + std::to_string(reply->status));
    return std::move(reply->body);
}

std::vector<NewsItem> Feed::_steam(long long appid, const std::string& name) const
{
    auto body = _get(m_web.config().steam_web_api + "/ISteamNews/GetNewsForApp/v2/?appid=" + std::to_string(appid)
        + "&count=3&maxlength=400&feeds=steam_community_announcements");
    if (!body)
        return {};
    return parse_steam(*body, appid, name, now()).value_or(std::vector<NewsItem> {});
}

std::vector<NewsItem> Feed::_rss(const std::string& source, const std::string& url) const
{
    auto body = _get(url);
    if (!body)
        return {};
    auto elements = platform::xml_elements(*body, "item", 12);
    if (!elements)
        return {};
    std::vector<NewsItem> out;
    double t = now();
    for (const auto& element : *elements) {
        std::vector<FeedChild> children;
        for (const auto& c : element)
            children.push_back({ c.name, c.text, c.attribute("type"), c.attribute("url") });
        out.push_back(feed_item(source, children, t));
    }
    return out;
}

std::vector<NewsItem> Feed::get(const std::vector<std::pair<long long, std::string>>& games, bool force)
{
    {
        std::lock_guard lock(m_lock);
        if (!force && now() - m_cache.at < 1800 && !m_cache.items.empty())
            return m_cache.items;
    }
    auto g = std::make_shared<Gathering>();
    std::vector<std::function<std::vector<NewsItem>()>> work;
    for (std::size_t i = 0; i < games.size() && i < 12; ++i)
        work.push_back([this, game = games[i]] { return _steam(game.first, game.second); });
    for (const auto& feed : RSS())
        work.push_back([this, feed] { return _rss(feed.name, feed.url); });
    g->done.assign(work.size(), false);
    for (std::size_t i = 0; i < work.size(); ++i) {
        // Detached: a source that hangs never keeps the process alive; its late list is dropped.
        m_background.start([g, i, fn = std::move(work[i])] {
            std::vector<NewsItem> items;
            try {
                items = fn();
            } catch (...) {
            }
            std::lock_guard lock(g->mutex);
            g->done[i] = true;
            if (!g->closed)
                g->lists.push_back(std::move(items));
            g->cv.notify_all();
        });
    }
    std::vector<NewsItem> all;
    {
        std::unique_lock lock(g->mutex);
        for (std::size_t i = 0; i < g->done.size(); ++i)
            g->cv.wait_for(lock, std::chrono::seconds(15), [&] { return g->done[i]; });
        g->closed = true;
        for (auto& list : g->lists)
            for (auto& item : list)
                // Only web addresses: another scheme would start whatever handles it.
                if (!item.title.empty() && (item.url.rfind("http://", 0) == 0 || item.url.rfind("https://", 0) == 0))
                    all.push_back(std::move(item));
    }
    std::stable_sort(all.begin(), all.end(), [](const NewsItem& a, const NewsItem& b) { return a.date > b.date; });
    std::lock_guard lock(m_lock);
    m_cache.at = now();
    m_cache.urls.clear();
    for (const auto& item : all)
        m_cache.urls.insert(item.url);
    if (all.size() > 40)
        all.resize(40);
    m_cache.items = all;
    return all;
}

bool Feed::allowed(const std::string& url) const
{
    std::lock_guard lock(m_lock);
    return m_cache.urls.count(url) > 0;
}

} // namespace vorlix::news
