// Static files of the front-end from WEB, strictly inside it, with the token put into
// index.html so the page can authenticate its POST requests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/utf8.h"
#include "server/routes.h"
#include "server/server.h"

namespace fs = std::filesystem;

namespace vorlix::server {

std::string content_type_for(const std::string& file_name)
{
    static const std::pair<const char*, const char*> TYPES[] = {
        { ".html", "text/html" }, { ".htm", "text/html" }, { ".js", "application/javascript" },
        { ".mjs", "application/javascript" }, { ".css", "text/css" }, { ".json", "application/json" },
        { ".map", "application/json" }, { ".webmanifest", "application/manifest+json" }, { ".txt", "text/plain" },
        { ".svg", "image/svg+xml" }, { ".png", "image/png" }, { ".jpg", "image/jpeg" }, { ".jpeg", "image/jpeg" },
        { ".gif", "image/gif" }, { ".webp", "image/webp" }, { ".avif", "image/avif" }, { ".ico", "image/x-icon" },
        { ".bmp", "image/bmp" }, { ".woff", "font/woff" }, { ".woff2", "font/woff2" }, { ".ttf", "font/ttf" },
        { ".otf", "font/otf" }, { ".wasm", "application/wasm" }, { ".mp3", "audio/mpeg" }, { ".ogg", "audio/ogg" },
        { ".wav", "audio/wav" }, { ".mp4", "video/mp4" }, { ".webm", "video/webm" }, { ".xml", "text/xml" },
    };
    std::string ext = utf8::ascii_lower(utf8::from_path(utf8::to_path(file_name).extension()));
    std::string type = "text/plain";
    for (const auto& [e, t] : TYPES)
        if (ext == e) {
            type = t;
            break;
        }
    if (type.rfind("text/", 0) == 0 || type.rfind("application/javascript", 0) == 0 || type.rfind("application/json", 0) == 0)
        type += "; charset=utf-8";
    return type;
}

namespace {

// A name that means the same file to every Windows API that could open it. Win32 reads more
// into a path than its text: ":" names a drive or a stream ("index.html::$DATA"), "\\" is a
// second separator, a trailing dot or blank is dropped from a component (so ".. " climbs
// like ".."), CON, NUL, COM1 and the like are devices in any folder and with any extension,
// and "~" makes a short 8.3 alias of a longer name. None of these occurs in the front-end's
// own files, so they are refused here on every system before the path is joined; so are
// bytes outside printable ASCII (a request target holds none, and ill-formed UTF-8 would not
// even convert to a Windows path).
bool plain_web_name(std::string_view name)
{
    static const char* const DEVICES[] = { "con", "prn", "aux", "nul", "conin$", "conout$", "clock$" };
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == "." || part == "..")
            continue;
        for (unsigned char ch : part)
            if (ch < 0x20 || ch >= 0x7f || std::string_view("\\:*?\"<>|~").find(static_cast<char>(ch)) != std::string_view::npos)
                return false;
        if (part.back() == '.' || part.back() == ' ')
            return false;
        std::string stem = utf8::ascii_lower(std::string(part.substr(0, part.find('.'))));
        while (!stem.empty() && stem.back() == ' ')
            stem.pop_back();
        for (const char* device : DEVICES)
            if (stem == device)
                return false;
        // COM0-COM9 and LPT0-LPT9, and the superscript digits Windows also takes there.
        if (stem.size() >= 4 && (stem.starts_with("com") || stem.starts_with("lpt"))) {
            std::string_view digit = std::string_view(stem).substr(3);
            if ((digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9" || digit == "\xc2\xb2"
                || digit == "\xc2\xb3")
                return false;
        }
    }
    return true;
}

} // namespace

http::Response static_file(const std::string& web_root, const std::string& path)
{
    size_t skip = path.find_first_not_of('/');
    std::string name = path.empty() || path == "/" ? "index.html" : (skip == std::string::npos ? "" : path.substr(skip));
    auto not_found = [] { return send_bytes(404, "not found", "text/plain"); };
    if (name.empty() || !plain_web_name(name))
        return not_found();

    // No percent-decoding: the name is taken literally, then checked after normalisation.
    // The root is the same on every request: each connection thread keeps its normal form.
    struct Root {
        std::string given;
        fs::path path;
        std::string text;
    };
    thread_local Root cached;
    if (cached.given != web_root || cached.text.empty()) {
        cached.given = web_root;
        cached.path = utf8::to_path(web_root).lexically_normal();
        cached.text = utf8::from_path(cached.path);
        while (cached.text.size() > 1
            && (cached.text.back() == '/' || cached.text.back() == static_cast<char>(fs::path::preferred_separator)))
            cached.text.pop_back();
    }
    const fs::path& root = cached.path;
    const std::string& root_text = cached.text;
    // A name without "." or ".." steps or empty ones is normal already: it is joined as text.
    bool simple = true;
    for (size_t start = 0; start <= name.size();) {
        size_t end = std::min(name.find('/', start), name.size());
        std::string_view part = std::string_view(name).substr(start, end - start);
        simple &= !part.empty() && part != "." && part != "..";
        start = end + 1;
    }
    std::string full_text;
    fs::path full;
    if (simple) {
        full_text.reserve(root_text.size() + 1 + name.size());
        full_text += root_text;
        full_text += static_cast<char>(fs::path::preferred_separator);
        for (char ch : name)
            full_text += ch == '/' ? static_cast<char>(fs::path::preferred_separator) : ch;
        full = utf8::to_path(full_text);
    } else {
        full = (root / utf8::to_path(name)).lexically_normal();
        full_text = utf8::from_path(full);
    }
    bool inside = full_text.size() > root_text.size() + 1 && full_text.compare(0, root_text.size(), root_text) == 0
        && (full_text[root_text.size()] == '/' || full_text[root_text.size()] == static_cast<char>(fs::path::preferred_separator));
    std::error_code ec;
    if (!inside || !fs::is_regular_file(full, ec))
        return not_found();

    // Read straight into a body of the file's size: one allocation and one copy.
    std::ifstream in(full, std::ios::binary);
    std::uintmax_t size = fs::file_size(full, ec);
    if (!in || ec)
        return not_found();
    std::string body(static_cast<std::size_t>(size), '\0');
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    body.resize(static_cast<std::size_t>(in.gcount()));

    if (name == "index.html") {
        size_t head = body.find("</head>");
        if (head != std::string::npos)
            body.replace(head, 7, "<meta name=\"vorlix-token\" content=\"" + TOKEN() + "\">\n</head>");
    }
    // No other site may show the program in a frame: a framed page holds the token, and a
    // decoy over it could make the user click the program's own buttons.
    static const std::vector<http::Header> GUARDS { { "X-Content-Type-Options", "nosniff" }, { "Referrer-Policy", "no-referrer" },
        { "Content-Security-Policy", "frame-ancestors 'none'" }, { "X-Frame-Options", "DENY" } };
    return send_bytes(200, std::move(body), content_type_for(name), GUARDS);
}

} // namespace vorlix::server
