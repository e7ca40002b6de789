#include "server/games/store_json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json search_json(const std::vector<steam_store::SearchItem>& items)
{
    ordered_json out = ordered_json::array();
    for (const auto& it : items)
        out.push_back({ { "appid", it.appid }, { "name", it.name } });
    return out;
}

ordered_json store_game_json(const steam_store::StoreGame& g)
{
    ordered_json j { { "name", g.name ? ordered_json(*g.name) : ordered_json() }, { "appid", g.appid },
        { "base", g.base ? ordered_json(*g.base) : ordered_json() } };
    if (g.base) {
        j["cpu"] = g.cpu;
        j["ram"] = g.ram;
        j["vram"] = g.vram;
        j["source"] = g.source;
        j["req_gpu"] = g.req_gpu;
        j["req_cpu"] = g.req_cpu;
    }
    return j;
}

} // namespace vorlix::server
