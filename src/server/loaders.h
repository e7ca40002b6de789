// The background loaders that fill ST at start: hardware detection with ratings, game
// discovery across all launchers, and the community FPS refresh; and the game rescan.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace vorlix::server {

// Where the game loader finds games. The launcher units plug in here; by default each
// source finds nothing.
struct GameSources {
    std::function<nlohmann::ordered_json()> steam;   // installed Steam games (a list)
    std::function<nlohmann::ordered_json()> others;  // the other launchers' games (a list)
    // The Steam appid the store finds for a name; nullopt when none (or the look-up failed).
    std::function<std::optional<long long>(const std::string& name)> store_appid;
};
void set_game_sources(GameSources sources);
// The real launchers: the Steam library and the other launchers' games.
GameSources default_game_sources();

// Starts the three loaders, each on its own thread, and returns at once.
void load();
void _hw();
void _steam(bool keep = false);
void _community();
// Starts a new game scan unless one is running; true when started.
bool rescan();

} // namespace vorlix::server
