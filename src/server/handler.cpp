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
#include "core/data_folder.h"
#include "platform/localtime.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/utf8.h"
#include "server/json_writer.h"
#include "server/loaders.h"
#include "server/request_body.h"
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

const std::string& BASE()
{
    static const std::string base = [] {
        fs::path exe = utf8::to_path(platform::host().executable_path());
        return utf8::from_path(exe.parent_path());
    }();
    return base;
}

const std::string& WEB()
{
    static const std::string web = system::join(BASE(), "web");
    return web;
}

// ---- request helpers -----------------------------------------------------------------

double num(const ordered_json& value, double def)
{
    double v;
    if (value.is_boolean()) {
        v = value.get<bool>() ? 1 : 0;
    } else if (value.is_number()) {
        v = value.get<double>();
    } else if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        size_t b = s.find_first_not_of(" \t\r\n\f\v");
        if (b == std::string::npos)
            return def;
        size_t e = s.find_last_not_of(" \t\r\n\f\v");
        std::string t = s.substr(b, e - b + 1);
        const char* first = t.data();
        if (*first == '+')
            ++first;
        auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v);
        if (ec != std::errc() || ptr != t.data() + t.size())
            return def;
    } else {
        return def;
    }
    if (std::isnan(v) || std::fabs(v) >= 1e12)
        return def;
    return v;
}

bool truthy(const ordered_json& v)
{
    if (v.is_null())
        return false;
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    // json::empty() is false for every string, so a text is looked at as text.
    if (v.is_string())
        return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object())
        return !v.empty();
    return true;
}

std::vector<std::string> strs(const ordered_json& value)
{
    std::vector<std::string> out;
    if (!value.is_array())
        return out;
    for (const auto& e : value)
        if (e.is_string())
            out.push_back(e.get<std::string>());
    return out;
}

// ---- error log -----------------------------------------------------------------------

void log_error(std::string_view heading, std::string_view description)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    try {
        std::error_code ec;
        fs::path dir = utf8::to_path(system::APP_DIR());
        fs::create_directories(dir, ec);
        fs::path log = dir / "error.log";
        auto size = fs::file_size(log, ec);
        if (!ec && size > ERROR_LOG_LIMIT)
            (void)platform::files().replace(utf8::from_path(log), utf8::from_path(dir / "error.log.old"));

        std::string stamp = platform::local_time("%Y-%m-%d %H:%M:%S");
        std::string text;
        for (char c : description) {
            // Windows line breaks throughout, whatever the description used.
            if (c == '\n' && (text.empty() || text.back() != '\r'))
                text += '\r';
            text += c;
        }
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << "\r\n[" << stamp << "] " << heading << "\r\n" << text << "\r\n";
    } catch (...) {
        // The log is the last resort: a failure to write it is not reported anywhere.
    }
}

// ---- replies -------------------------------------------------------------------------

http::Response send_bytes(int status, std::string body, const std::string& content_type, std::vector<http::Header> extra)
{
    http::Response r;
    r.status = status;
    r.headers.reserve(3 + extra.size());
    r.headers.push_back({ "Content-Type", content_type });
    r.headers.push_back({ "Content-Length", std::to_string(body.size()) });
    r.headers.push_back({ "Cache-Control", content_type.rfind("image/", 0) == 0 ? "max-age=86400" : "no-cache" });
    for (auto& h : extra)
        r.headers.push_back(std::move(h));
    r.body = std::move(body);
    return r;
}

http::Response send_json(int status, std::string text, std::vector<http::Header> extra)
{
    static const std::string JSON = "application/json; charset=utf-8";
    return send_bytes(status, std::move(text), JSON, std::move(extra));
}

http::Response send(int status, const ordered_json& body, std::vector<http::Header> extra)
{
    // The writer gives json_text::dump's bytes without its copy of every text.
    std::string text;
    JsonWriter(text).value(body);
    return send_json(status, std::move(text), std::move(extra));
}

http::Response forbidden()
{
    return send(403, ordered_json { { "error", "forbidden" } });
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

// ---- the call context's body fields ----------------------------------------------------

const ordered_json& Call::field(std::string_view key) const
{
    static const ordered_json absent;
    auto it = body.find(key);
    return it == body.end() ? absent : *it;
}

std::string Call::text(std::string_view key) const
{
    const auto& v = field(key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

double Call::number(std::string_view key, double def) const
{
    return num(field(key), def);
}

bool Call::flag(std::string_view key, bool def) const
{
    auto it = body.find(key);
    return it == body.end() ? def : truthy(*it);
}

std::vector<std::string> Call::texts(std::string_view key) const
{
    return strs(field(key));
}

const ordered_json* Call::object(std::string_view key) const
{
    const auto& v = field(key);
    return v.is_object() ? &v : nullptr;
}

} // namespace vorlix::server
