// Internal to the server: the game library's route handlers.
#pragma once

#include "server/routes.h"

namespace vorlix::server {

http::Response get_image(const Call& c);
http::Response get_game_detail(const Call& c);
nlohmann::ordered_json game_detail(const std::string& id);
http::Response post_steam(const Call& c);
http::Response post_launch(const Call& c);
http::Response post_game_preset(const Call& c);
http::Response post_game_reset(const Call& c);

} // namespace vorlix::server
