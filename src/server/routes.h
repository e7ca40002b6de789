// Internal to the server: the route tables, which name every capability's routes (declared in
// server/<capability>/routes.h), and the shell's and the PC's own routes. A route is a thin
// adapter: it reads the request through its `Call`, calls one unit, and shapes the reply.
#pragma once

#include <nlohmann/json.hpp>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http/server.h"
#include "server/base/call.h"
#include "server/tweaks/routes.h"
#include "server/games/routes.h"
#include "server/bench/routes.h"
#include "server/cleaner/routes.h"
#include "server/drivers/routes.h"
#include "server/online/routes.h"
#include "server/update/routes.h"

namespace vorlix::server {

using RouteFn = http::Response (*)(const Call&);
struct GetRoute {
    const char* path;
    bool prefix;
    RouteFn fn;
};
struct PostRoute {
    const char* path;
    RouteFn fn;
};

std::span<const GetRoute> get_routes();
std::span<const PostRoute> post_routes();

// ---- the shell's and the PC's routes (shell_routes.cpp, pc_routes.cpp)
// The shell: version, liveness, elevation, opening links, paths and folders.
http::Response get_version(const Call& c);
http::Response post_ping(const Call& c);
http::Response post_bye(const Call& c);
http::Response post_elevate(const Call& c);
http::Response post_open_url(const Call& c);
http::Response post_open_path(const Call& c);
http::Response post_open_folder(const Call& c);
// The PC: the start-up snapshot and the live usage.
http::Response get_state(const Call& c);
http::Response get_usage(const Call& c);

// The static file behind a GET path (the last step of the GET table).
http::Response static_file(const std::string& web_root, const std::string& path);
std::string content_type_for(const std::string& file_name);

} // namespace vorlix::server
