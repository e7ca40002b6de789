// The request path shared by every route: host check, token, body, dispatch, and the
// 500 reply with its error-log entry for anything unexpected.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "common/json_text.h"
#include "common/url.h"
#include "core/base/data_folder.h"
#include "platform/localtime.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/utf8.h"
#include "server/base/json_writer.h"
#include "server/base/loaders.h"
#include "server/base/request_body.h"
#include "server/routes.h"
#include "server/server.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

const char* const INTERNAL_ERROR = "Внутренняя ошибка программы — подробности в error.log";

// The body's Content-Length was not an integer: the request fails as a whole.
struct BadContentLength : std::runtime_error {
    BadContentLength()
        : std::runtime_error("Content-Length не является целым числом")
    {
    }
};

std::string type_name(const std::type_info& t)
{
#if __has_include(<cxxabi.h>)
    int status = 0;
    char* demangled = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string out = demangled;
        std::free(demangled);
        return out;
    }
#endif
    return t.name();
}

std::string describe_current_exception(const std::string& route)
{
    std::string where = "маршрут " + route;
    try {
        throw;
    } catch (const RouteFailure& e) {
        const auto& w = e.where();
        return type_name(typeid(e)) + ": " + e.what() + "\r\n  где: " + w.file_name() + ":" + std::to_string(w.line()) + " ("
            + w.function_name() + "), " + where;
    } catch (const std::exception& e) {
        return type_name(typeid(e)) + ": " + e.what() + "\r\n  где: " + where;
    } catch (...) {
        return "неизвестное исключение\r\n  где: " + where;
    }
}

std::string reduce_target(const std::string& target)
{
    // An absolute target (RFC 9112, section 3.2.2) is reduced to its path.
    std::string lower = utf8::ascii_lower(target.substr(0, 8));
    for (const char* scheme : { "http://", "https://" }) {
        std::string s = scheme;
        if (lower.rfind(s, 0) == 0) {
            size_t slash = target.find('/', s.size());
            return slash == std::string::npos ? "/" : target.substr(slash);
        }
    }
    return target;
}

ordered_json parse_body(const http::Request& r)
{
    if (r.bad_content_length)
        throw BadContentLength();
    return body_object(r.body);
}

// The target's path: the absolute form reduced, the query and fragment cut.
std::string path_of(const std::string& target)
{
    std::string t = reduce_target(target);
    return t.substr(0, t.find_first_of("?#"));
}

// The goodbye carries its token in a body of a few dozen bytes.
constexpr std::size_t BYE_BODY_LIMIT = 1024;

// Decides host and token from the head alone, so that a refused request never gets a body
// read or a buffer: the same checks `handle` makes, made before the body.
http::Admission admit(const http::Request& head)
{
    if (!host_ok(head))
        return { forbidden() };
    if (head.method != "POST")
        return {};
    if (path_of(head.target) == "/api/bye")
        return { std::nullopt, BYE_BODY_LIMIT };
    const std::string* token = head.header(TOKEN_HEADER);
    if (!token_matches(token ? std::string_view(*token) : std::string_view()))
        return { forbidden() };
    return {};
}

Call make_call(State& st, const http::Request& r)
{
    // A GET has no body: null reads as an object without fields and costs no allocation.
    Call c { st, r, reduce_target(r.target), {}, {}, ordered_json() };
    size_t cut = c.target.find_first_of("?#");
    c.path = c.target.substr(0, cut);
    if (cut != std::string::npos && c.target[cut] == '?') {
        size_t end = c.target.find('#', cut);
        c.query = c.target.substr(cut + 1, end == std::string::npos ? std::string::npos : end - cut - 1);
    }
    return c;
}

http::Response do_get(State& st, const http::Request& r)
{
    if (!host_ok(r))
        return forbidden();
    Call call = make_call(st, r);
    try {
        for (const auto& route : get_routes()) {
            bool hit = route.prefix ? call.path.rfind(route.path, 0) == 0 : call.path == route.path;
            if (hit)
                return route.fn(call);
        }
        return static_file(st.web, call.path);
    } catch (...) {
        std::string heading = "GET " + call.target.substr(0, call.target.find('?'));
        log_error(heading, describe_current_exception(heading));
        return send(500, ordered_json { { "ok", false }, { "error", INTERNAL_ERROR } });
    }
}

http::Response do_post(State& st, const http::Request& r)
{
    if (!host_ok(r))
        return forbidden();
    Call call = make_call(st, r);
    if (call.path != "/api/bye") {
        const std::string* token = r.header(TOKEN_HEADER);
        if (!token_matches(token ? std::string_view(*token) : std::string_view()))
            return forbidden();
    }
    try {
        call.body = parse_body(r);
        for (const auto& route : post_routes())
            if (call.path == route.path)
                return route.fn(call);
        return send(404, ordered_json { { "error", "unknown" } });
    } catch (...) {
        std::string heading = "POST " + call.path;
        log_error(heading, describe_current_exception(heading));
        return send(500, ordered_json { { "ok", false }, { "error", INTERNAL_ERROR } });
    }
}

} // namespace

// ---- token, host, base ---------------------------------------------------------------

std::string base64url(std::string_view bytes)
{
    return url::base64url(bytes);
}

const std::string& TOKEN()
{
    static const std::string token = base64url(platform::secure_random(24));
    return token;
}

bool token_matches(std::string_view candidate)
{
    const std::string& token = TOKEN();
    // Every byte is looked at whatever the first difference, so the time taken tells
    // nothing about how much of a guess was right.
    unsigned diff = candidate.size() == token.size() ? 0u : 1u;
    bool ascii = true;
    for (size_t i = 0; i < candidate.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(candidate[i]);
        ascii &= c < 0x80;
        diff |= c ^ static_cast<unsigned char>(token[i % token.size()]);
    }
    return ascii && diff == 0;
}

bool host_ok(const http::Request& r)
{
    const std::string* host = r.header("Host");
    std::string h = host ? *host : std::string();
    h = utf8::ascii_lower(h.substr(0, h.find(':')));
    return h == "127.0.0.1" || h == "localhost";
}

http::Response handle(State& st, const http::Request& request)
{
    if (request.method == "POST")
        return do_post(st, request);
    return do_get(st, request);
}

Result<std::unique_ptr<http::Server>> start(State& st, std::uint16_t port)
{
    auto server = http::Server::bind(port);
    if (!server)
        return std::unexpected(server.error());
    (*server)->start([&st](const http::Request& r) { return handle(st, r); }, admit);
    // After the server answers: under Wine every thread start and the loaders' first work
    // (their processes, their DLLs) queue behind one another, and the first answer waited.
    load(st);
    return server;
}

} // namespace vorlix::server
