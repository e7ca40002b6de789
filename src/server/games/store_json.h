// The store records as the API sends them: search items, and a store-made game row in the
// games database's shape (what the estimate formula reads).
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "core/games/steam_store.h"

namespace vorlix::server {

// [{"appid", "name"}, ...]
nlohmann::ordered_json search_json(const std::vector<steam_store::SearchItem>& items);
// {"name", "appid", "base"} and, with a base, "cpu", "ram", "vram", "source", "req_gpu", "req_cpu".
nlohmann::ordered_json store_game_json(const steam_store::StoreGame& g);

} // namespace vorlix::server
