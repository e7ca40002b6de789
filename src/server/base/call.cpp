#include "server/base/call.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/base/data_folder.h"
#include "platform/localtime.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "server/base/json_writer.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace vorlix::server {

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

// explorer.exe with one path: opened as a double click would, or selected in its folder.
platform::Command explorer(const std::string& path, bool select)
{
    platform::Command command { "explorer", {}, std::nullopt, "" };
    // Explorer splits its line at commas and equals signs too, and only quotes protect
    // them (a backslash escapes nothing there), so the path is always quoted.
    std::string quoted = path;
    if (quoted.size() > 3 && (quoted.back() == '\\' || quoted.back() == '/'))
        quoted.pop_back();
    quoted = "\"" + quoted + "\"";
    command.args = select ? std::vector<std::string> { "/select,", path } : std::vector<std::string> { path };
    command.raw_args = select ? "/select," + quoted : quoted;
    return command;
}

bool start_as_desktop_user(const std::string& exe)
{
    // A new explorer.exe hands its command to the desktop's own explorer, which runs with the
    // signed-in user's rights: an elevated program that started a game's executable itself
    // would give administrator rights to whatever a user-writable path points at.
    return platform::processes().start(explorer(exe, false)) != nullptr;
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
