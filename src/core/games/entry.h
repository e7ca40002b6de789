// One installed game as every launcher unit finds it and the state keeps it. Only the server
// turns it into JSON (server/games/json.h), with each source's keys in their fixed order.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vorlix {

enum class GameSource { Steam, Epic, Gog, Xbox, Rp };

struct GameEntry {
    std::string id;  // the source's prefix, a colon and the source's own id: "steam:730"
    GameSource source = GameSource::Steam;
    std::optional<long long> appid;  // Steam application id; none until a source or the store gives one
    std::string name;
    std::string folder;
    // What the shell opens to start the game. Role-play launchers have none (they start by
    // folder and exe_hint); an Xbox game without a package answer has none either.
    std::optional<std::string> launch_url;
    double size_gb = 0;  // GiB, one decimal
    std::string library;  // Steam: the library folder it was found in
    // GOG: the "exe" value of its registry key as stored (none when absent); role-play
    // launchers: the launcher's file name.
    std::optional<std::string> exe_hint;
    std::string pkg;   // Xbox: the package identity name
    // Xbox: the pictures the package's config names, relative to `folder` ("" for none).
    std::string art_cover;
    std::string art_hero;
    bool gta = false;  // role-play launchers: the game is GTA V

    bool operator==(const GameEntry&) const = default;
};

// Where a scan tells of an item it skipped (a damaged manifest, a malformed list entry), with
// the item's path, so that one bad file is seen in the error log without costing the rest.
using ScanReport = std::function<void(const std::string& message)>;

} // namespace vorlix
