// The local API server: request handling (host check, per-run token, body), the route tables,
// static files and the small routes of the shell. `start` binds
// 127.0.0.1 and serves on background threads; `handle` is the whole request path and is
// what the tests call in-process.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "http/server.h"
#include "platform/error.h"
#include "server/base/call.h"

namespace vorlix::server {

inline constexpr std::uint16_t PORT = 47823;
inline constexpr const char* TOKEN_HEADER = "X-Vorlix-Token";
inline constexpr std::size_t BODY_LIMIT = 2'000'000;

// The per-run token: 24 secure random bytes, URL-safe base64 without padding (32 characters).
const std::string& TOKEN();
// URL-safe base64 without "=" (RFC 4648, section 5).
std::string base64url(std::string_view bytes);

// Binds 127.0.0.1:port (0 = any free port), starts the loaders of `st` and serves it in the
// background. `st` must outlive the server.
Result<std::unique_ptr<http::Server>> start(State& st, std::uint16_t port = 0);

// The whole request path on `st`: host check, token, body, route tables, 500 on any failure.
http::Response handle(State& st, const http::Request& request);

// The start-up snapshot of GET /api/state: its reply bytes, and the same as a value.
std::string snapshot_text(const State& st);
nlohmann::ordered_json snapshot(const State& st);

// Constant-time comparison with the token; false for any non-ASCII byte.
bool token_matches(std::string_view candidate);
bool host_ok(const http::Request& request);

// The links POST /api/open_url may open (filled by the units that own such links).
std::vector<std::string> open_url_allow_list();

} // namespace vorlix::server
