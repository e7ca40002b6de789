#include "server/online/news_json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json news_json(const std::vector<news::NewsItem>& items)
{
    ordered_json out = ordered_json::array();
    for (const auto& it : items) {
        ordered_json j { { "source", it.source }, { "kind", it.kind == news::Kind::Game ? "game" : "news" } };
        if (it.appid)
            j["appid"] = *it.appid;
        j["title"] = it.title;
        j["text"] = it.text;
        j["url"] = it.url;
        j["date"] = it.date;
        if (it.image)
            j["image"] = *it.image;
        out.push_back(std::move(j));
    }
    return out;
}

} // namespace vorlix::server
