// The routes of the self-update; the route tables
// (server/routes.cpp) name them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/base/call.h"

namespace vorlix::server {

http::Response get_update(const Call& c);
http::Response get_update_status(const Call& c);
http::Response post_update_install(const Call& c);

} // namespace vorlix::server
