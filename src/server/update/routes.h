// The self-update's routes;
// server/routes.cpp puts them in the tables at their place in the matching order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/base/call.h"

namespace vorlix::server {

http::Response get_update(const Call& c);
http::Response get_update_status(const Call& c);
http::Response post_update_install(const Call& c);

} // namespace vorlix::server
