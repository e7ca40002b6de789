// Internal to the server: what a route receives, the reply helpers, and the route tables.
#pragma once

#include <nlohmann/json.hpp>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>

#include "http/server.h"

namespace vorlix::server {

struct Call {
    const http::Request& http;
    std::string target;  // the request target as sent (absolute form reduced to its path)
    std::string path;    // the target before "?"
    std::string query;   // after "?", or ""
    nlohmann::ordered_json body = nlohmann::ordered_json::object();  // POST only
};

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

// A reply: JSON text for objects and lists, content type application/json; charset=utf-8.
http::Response send(int status, const nlohmann::ordered_json& body, std::vector<http::Header> extra = {});
// A reply of raw bytes with its content type.
http::Response send_bytes(int status, std::string body, const std::string& content_type, std::vector<http::Header> extra = {});
http::Response forbidden();

// The static file behind a GET path (the last step of the GET table).
http::Response static_file(const std::string& path);
std::string content_type_for(const std::string& file_name);

// A failure inside a route that records where it was raised, for the error log.
class RouteFailure : public std::runtime_error {
public:
    explicit RouteFailure(const std::string& message, std::source_location where = std::source_location::current())
        : std::runtime_error(message)
        , m_where(where)
    {
    }
    const std::source_location& where() const { return m_where; }

private:
    std::source_location m_where;
};

} // namespace vorlix::server
