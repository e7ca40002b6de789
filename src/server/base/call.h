// What a route is given and how it answers: the call with the state it serves and the
// request's fields read the same way by every route, the replies, the error log, and the
// program's resource folders.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http/server.h"
#include "platform/process.h"
#include "server/base/state.h"

namespace vorlix::server {

inline constexpr std::uintmax_t ERROR_LOG_LIMIT = 524288;

struct Call {
    State& st;           // the state this server serves
    const http::Request& http;
    std::string target;  // the request target as sent (absolute form reduced to its path)
    std::string path;    // the target before "?"
    std::string query;   // after "?", or ""
    nlohmann::ordered_json body = nlohmann::ordered_json::object();  // POST: always an object; GET: null

    // Body fields, read the same way by every route.
    // The field's value; null when absent.
    const nlohmann::ordered_json& field(std::string_view key) const;
    // The text; "" when absent or not a text.
    std::string text(std::string_view key) const;
    // `num` of the field: a number, a boolean or a numeric text; `def` otherwise.
    double number(std::string_view key, double def = 0) const;
    // The field's truth (`truthy`); `def` when absent.
    bool flag(std::string_view key, bool def = false) const;
    // `strs` of the field: its texts when it is a list.
    std::vector<std::string> texts(std::string_view key) const;
    // The field when it is an object; null otherwise.
    const nlohmann::ordered_json* object(std::string_view key) const;
};

// A reply: JSON text for objects and lists, content type application/json; charset=utf-8.
http::Response send(int status, const nlohmann::ordered_json& body, std::vector<http::Header> extra = {});
// A reply of raw bytes with its content type.
http::Response send_bytes(int status, std::string body, const std::string& content_type, std::vector<http::Header> extra = {});
// A reply whose JSON text is written already (in the layout `send` writes).
http::Response send_json(int status, std::string text, std::vector<http::Header> extra = {});
http::Response forbidden();

// The resource folder (the running executable's folder) and its web root.
const std::string& BASE();
const std::string& WEB();

// A number from a request value; `def` for anything else, NaN, or |x| >= 1e12.
double num(const nlohmann::ordered_json& value, double def = 0);
// The texts of a list, others dropped; empty for anything but a list.
std::vector<std::string> strs(const nlohmann::ordered_json& value);

// Truth as the front-end means it: anything but false, 0, "", [], {} and null.
bool truthy(const nlohmann::ordered_json& value);

// Appends an entry to APP_DIR\error.log (rotated to error.log.old above 512 KiB).
void log_error(std::string_view heading, std::string_view description);

// explorer.exe with one path: opened as a double click would, or selected in its folder.
platform::Command explorer(const std::string& path, bool select);
// Starts an executable with the signed-in user's rights even when the program is elevated.
bool start_as_desktop_user(const std::string& exe);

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
