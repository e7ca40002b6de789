// The news routes: the merged feed and opening one of its links.
#include "core/base/elevation.h"
#include "core/online/news.h"
#include "platform/platform.h"
#include "server/online/news_json.h"
#include "server/online/routes.h"
#include "server/base/call.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_news(const Call& c)
{
    std::vector<std::pair<long long, std::string>> games;
    if (auto list = c.st.games.load())
        for (const auto& g : *list)
            if (g.source == GameSource::Steam && g.appid)
                games.emplace_back(*g.appid, g.name);
    try {
        return send(200, news_json(c.st.news.get(games, c.target.find("force") != std::string::npos)));
    } catch (const std::exception&) {
        return send(200, ordered_json::array());
    }
}

http::Response post_open_news(const Call& c)
{
    std::string url = c.text("url");
    bool ok = c.st.news.allowed(url);
    if (ok && system::IS_WINDOWS())
        platform::shell().open(url);
    return send(200, ordered_json { { "ok", ok } });
}

} // namespace vorlix::server
