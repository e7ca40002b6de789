// The shell's routes: the version, the window's liveness, elevation, and opening links,
// paths and folders with the user's default handlers.
#include <filesystem>

#include "core/drivers/drivers.h"
#include "core/base/elevation.h"
#include "core/games/pro_presets.h"
#include "core/base/version.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "server/base/json_writer.h"
#include "server/routes.h"
#include "server/server.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_version(const Call&)
{
    static const std::string TEXT = [] {
        std::string text;
        JsonWriter w(text);
        w.begin_object();
        w.member("version", version::VERSION);
        w.end_object();
        return text;
    }();
    return send_json(200, TEXT);
}

http::Response post_ping(const Call& c)
{
    c.st.heartbeat = now_seconds();
    return send_json(200, R"({"ok": true})");
}

http::Response post_bye(const Call& c)
{
    // The goodbye comes from the page's unload, which cannot set headers: the token is in
    // the body instead.
    if (!token_matches(c.text("t")))
        return forbidden();
    c.st.bye_at = now_seconds();
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_elevate(const Call&)
{
    return send(200, ordered_json { { "ok", system::elevate() } });
}

http::Response post_open_url(const Call& c)
{
    std::string url = c.text("url");
    bool allowed = false;
    for (const auto& entry : open_url_allow_list())
        allowed |= entry == url;
    if (allowed && system::IS_WINDOWS())
        platform::shell().open(url);
    return send(200, ordered_json { { "ok", allowed } });
}



http::Response post_open_path(const Call& c)
{
    std::string path = c.text("path");
    std::error_code ec;
    if (system::IS_WINDOWS() && !path.empty() && fs::exists(utf8::to_path(path), ec))
        platform::processes().start(explorer(path, !fs::is_directory(utf8::to_path(path), ec)));
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_open_folder(const Call& c)
{
    std::string path = c.text("path");
    std::error_code ec;
    if (system::IS_WINDOWS() && !path.empty() && fs::is_directory(utf8::to_path(path), ec))
        platform::shell().open(path);
    return send(200, ordered_json { { "ok", true } });
}

std::vector<std::string> open_url_allow_list()
{
    std::vector<std::string> list;
    // The pages the pro presets' settings come from.
    for (const auto& preset : pro_presets::PRO())
        list.emplace_back(preset.url);
    // The graphics vendors' driver pages that the driver survey links to.
    for (const auto& link : drivers::VENDOR_LINKS)
        list.emplace_back(link.url);
    return list;
}

} // namespace vorlix::server
