// The JSON form of a GameEntry, as GET /api/state sends it: the keys every source has, then the
// source's own, in an order the front-end and the saved replies rely on.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/games/entry.h"

namespace vorlix::server {

// "steam", "epic", "gog", "xbox" or "rp".
std::string_view source_text(GameSource source);

// {"id", "source", "appid", "name", "folder", "launch_url", "size_gb"} and then: Steam
// "library"; GOG "exe_hint"; Xbox "pkg", and "cover" (art_url) when its package names a
// picture. Role-play launchers have no "launch_url" and end with
// "exe_hint" and "gta". A missing appid, launch address or GOG exe is null.
nlohmann::ordered_json game_json(const GameEntry& game);
// The same-origin address of a game's own picture of `kind` ("cover" or "hero").
std::string art_url(const GameEntry& game, std::string_view kind);
// A JSON list of game_json of each, in order.
nlohmann::ordered_json games_json(const std::vector<GameEntry>& games);

} // namespace vorlix::server
