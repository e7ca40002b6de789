#include "server/games/json.h"
#include "server/base/json_values.h"

#include <nlohmann/json.hpp>

#include "core/base/web.h"

namespace vorlix::server {

std::string_view source_text(GameSource source)
{
    switch (source) {
    case GameSource::Steam:
        return "steam";
    case GameSource::Epic:
        return "epic";
    case GameSource::Gog:
        return "gog";
    case GameSource::Xbox:
        return "xbox";
    case GameSource::Rp:
        return "rp";
    }
    return "";
}

std::string art_url(const GameEntry& g, std::string_view kind)
{
    return "/api/art/" + web::encode(g.id) + "/" + std::string(kind);
}

nlohmann::ordered_json game_json(const GameEntry& g)
{
    nlohmann::ordered_json out = {
        { "id", g.id },
        { "source", source_text(g.source) },
        { "appid", or_null(g.appid) },
        { "name", g.name },
        { "folder", g.folder },
    };
    if (g.source != GameSource::Rp)
        out["launch_url"] = or_null(g.launch_url);
    out["size_gb"] = g.size_gb;
    switch (g.source) {
    case GameSource::Steam:
        out["library"] = g.library;
        break;
    case GameSource::Gog:
        out["exe_hint"] = or_null(g.exe_hint);
        break;
    case GameSource::Xbox:
        out["pkg"] = g.pkg;
        // Only a game whose package names a picture has one; the front-end shows that
        // before any other and otherwise keeps to what it had.
        if (!g.art_cover.empty())
            out["cover"] = art_url(g, "cover");
        break;
    case GameSource::Rp:
        out["exe_hint"] = or_null(g.exe_hint);
        out["gta"] = g.gta;
        break;
    case GameSource::Epic:
        break;
    }
    return out;
}

nlohmann::ordered_json games_json(const std::vector<GameEntry>& games)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& g : games)
        list.push_back(game_json(g));
    return list;
}

} // namespace vorlix::server
