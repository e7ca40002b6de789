// The background loaders that fill a State at start: hardware detection with ratings, game
// discovery across all launchers, and the community FPS refresh; and the game rescan.
#pragma once

#include "server/base/state.h"

namespace vorlix::server {

// The real launchers: the Steam library and the other launchers' games.
GameSources default_game_sources();

// Starts the three loaders on threads the state owns, and returns at once. The game scan
// runs on the state's games job.
void load(State& st);
void _hw(State& st);
void _steam(State& st, bool keep = false);
void _community(State& st);
// Starts a new game scan unless one is running; true when started.
bool rescan(State& st);

} // namespace vorlix::server
