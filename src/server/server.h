// The local API server: request handling (host check, per-run token, body, replies, error
// log), the route tables, static files and the small routes of the shell. `start` binds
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
#include "server/state.h"

namespace vorlix::server {

inline constexpr std::uint16_t PORT = 47823;
inline constexpr const char* TOKEN_HEADER = "X-Vorlix-Token";
inline constexpr std::size_t BODY_LIMIT = 2'000'000;
inline constexpr std::uintmax_t ERROR_LOG_LIMIT = 524288;

// The per-run token: 24 secure random bytes, URL-safe base64 without padding (32 characters).
const std::string& TOKEN();
// URL-safe base64 without "=" (RFC 4648, section 5).
std::string base64url(std::string_view bytes);

// The resource folder (the running executable's folder) and its web root.
const std::string& BASE();
const std::string& WEB();

// Binds 127.0.0.1:port (0 = any free port), starts the loaders of `st` and serves it in the
// background. `st` must outlive the server.
Result<std::unique_ptr<http::Server>> start(State& st, std::uint16_t port = 0);

// The whole request path on `st`: host check, token, body, route tables, 500 on any failure.
http::Response handle(State& st, const http::Request& request);

// A number from a request value; `def` for anything else, NaN, or |x| >= 1e12.
double num(const nlohmann::ordered_json& value, double def = 0);
// The texts of a list, others dropped; empty for anything but a list.
std::vector<std::string> strs(const nlohmann::ordered_json& value);

// Truth as the front-end means it: anything but false, 0, "", [], {} and null.
bool truthy(const nlohmann::ordered_json& value);

// The start-up snapshot of GET /api/state: its reply bytes, and the same as a value.
std::string snapshot_text(const State& st);
nlohmann::ordered_json snapshot(const State& st);

// Appends an entry to APP_DIR\error.log (rotated to error.log.old above 512 KiB).
void log_error(std::string_view heading, std::string_view description);

// Constant-time comparison with the token; false for any non-ASCII byte.
bool token_matches(std::string_view candidate);
bool host_ok(const http::Request& request);

// The links POST /api/open_url may open (filled by the units that own such links).
std::vector<std::string> open_url_allow_list();

} // namespace vorlix::server
