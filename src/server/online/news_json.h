// A news item as the API sends it: "source", "kind", "appid" (game items), "title", "text",
// "url", "date", "image" (feed items).
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "core/online/news_text.h"

namespace vorlix::server {

nlohmann::ordered_json news_json(const std::vector<news::NewsItem>& items);

} // namespace vorlix::server
