// Requests to the local API made in-process, as the front-end makes them: a loopback Host
// header and, on POST, the per-run token.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/server.h"

namespace vorlix::test {

inline http::Response api(server::State& st, const std::string& method, const std::string& target,
    const nlohmann::ordered_json& body = nlohmann::ordered_json::object())
{
    http::Request r;
    r.method = method;
    r.target = target;
    r.version = "HTTP/1.0";
    r.headers = { { "Host", "127.0.0.1" }, { "X-Vorlix-Token", server::TOKEN() } };
    if (method == "POST")
        r.body = body.dump();
    return server::handle(st, r);
}

inline nlohmann::ordered_json api_json(server::State& st, const std::string& method, const std::string& target,
    const nlohmann::ordered_json& body = nlohmann::ordered_json::object())
{
    return nlohmann::ordered_json::parse(api(st, method, target, body).body);
}

inline nlohmann::ordered_json post_json(server::State& st, const std::string& path,
    const nlohmann::ordered_json& body = nlohmann::ordered_json::object())
{
    return api_json(st, "POST", path, body);
}

} // namespace vorlix::test
