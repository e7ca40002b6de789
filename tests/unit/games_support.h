// Installed-game records for the native tests, built in one line each.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/games/entry.h"

namespace vorlix::test {

inline GameEntry game(std::string id, GameSource source, std::optional<long long> appid, std::string name, std::string folder = {})
{
    GameEntry g;
    g.id = std::move(id);
    g.source = source;
    g.appid = appid;
    g.name = std::move(name);
    g.folder = std::move(folder);
    return g;
}

inline std::shared_ptr<const std::vector<GameEntry>> game_list(std::vector<GameEntry> games)
{
    return std::make_shared<const std::vector<GameEntry>>(std::move(games));
}

} // namespace vorlix::test
