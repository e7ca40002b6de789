// The route tables, in the order requests are matched. Routes are thin: they read the
// request with num/strs, call one unit, and shape the reply. Rows of features that do not
// exist yet are absent: such a GET falls through to the static files and such a POST gets
// 404 {"error": "unknown"}; each feature adds its rows at its place in the order below.
#include <filesystem>

#include "core/hardware.h"
#include "core/settings.h"
#include "core/system.h"
#include "core/tweaks.h"
#include "core/version.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "server/estimates.h"
#include "server/library_routes.h"
#include "server/loaders.h"
#include "server/routes.h"
#include "server/server.h"
#include "server/state.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

std::string text_of(const ordered_json& v)
{
    if (v.is_null())
        return "";
    if (v.is_string())
        return v.get<std::string>();
    return v.dump();
}

http::Response get_version(const Call&)
{
    return send(200, ordered_json { { "version", version::VERSION } });
}

http::Response post_ping(const Call&)
{
    ST().heartbeat = now_seconds();
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_bye(const Call& c)
{
    if (!token_matches(text_of(c.body.contains("t") ? c.body["t"] : ordered_json())))
        return forbidden();
    ST().bye_at = now_seconds();
    return send(200, ordered_json { { "ok", true } });
}

http::Response get_state(const Call&)
{
    return send(200, snapshot());
}

http::Response get_usage(const Call&)
{
    return send(200, hardware::usage());
}

http::Response post_games_rescan(const Call&)
{
    bool started = rescan();
    auto games = ST().games.load();
    return send(200, ordered_json { { "ok", started }, { "count", games && games->is_array() ? games->size() : 0 } });
}

http::Response post_game_fps(const Call& c)
{
    auto m = record_correction(text_of(c.body.contains("id") ? c.body["id"] : ordered_json()),
        num(c.body.contains("fps") ? c.body["fps"] : ordered_json()), num(c.body.contains("est") ? c.body["est"] : ordered_json()));
    if (!m)
        return send(200, ordered_json { { "ok", false } });
    return send(200, ordered_json { { "ok", true }, { "fix", *m } });
}

http::Response post_tweaks(const Call& c)
{
    bool restore_point = c.body.contains("restore_point") && truthy(c.body["restore_point"]);
    auto r = tweaks::apply_tweaks(strs(c.body.contains("enable") ? c.body["enable"] : ordered_json()),
        strs(c.body.contains("disable") ? c.body["disable"] : ordered_json()), restore_point, ST().backup, ST().lock);
    if (!r)
        throw RouteFailure("Не удалось сохранить журнал изменений: " + r.error().message);
    if (r->admin_needed)
        return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    return send(200, ordered_json { { "ok", r->ok }, { "errors", r->errors }, { "reboot", r->reboot }, { "count", r->count } });
}

http::Response post_restore_all(const Call&)
{
    if (!system::is_admin())
        return send(200, ordered_json { { "ok", false }, { "count", -1 }, { "error", "admin" } });
    std::lock_guard lock(ST().lock);
    auto r = ST().backup.restore_all();
    return send(200, ordered_json { { "ok", r.error.empty() }, { "count", r.count }, { "error", r.error } });
}

http::Response post_restore_point(const Call&)
{
    if (!system::is_admin())
        return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    return send(200, ordered_json { { "ok", system::create_restore_point() } });
}

http::Response post_pick_folder(const Call&)
{
    return send(200, ordered_json { { "path", system::IS_WINDOWS() ? settings::pick_folder() : std::string() } });
}

http::Response post_backup(const Call& c)
{
    std::string path = text_of(c.body.contains("path") ? c.body["path"] : ordered_json());
    std::error_code ec;
    if (path.empty() || !fs::is_directory(utf8::to_path(path), ec))
        return send(200, ordered_json { { "ok", false }, { "error", "Папка не найдена" } });
    bool restore_point = !c.body.contains("restore_point") || truthy(c.body["restore_point"]);
    auto r = settings::make_backup(path, tweaks::TWEAKS(), restore_point);
    if (!r)
        return send(200, ordered_json { { "ok", false }, { "error", r.error().message } });
    return send(200, ordered_json { { "ok", true }, { "path", r->path }, { "reg_files", r->reg_files },
        { "restore_point", r->restore_point ? ordered_json(*r->restore_point) : ordered_json() } });
}

http::Response post_skip_backup(const Call&)
{
    if (auto u = settings::update(ordered_json { { "first_run_done", true } }); !u)
        return send(200, ordered_json { { "ok", false }, { "error", u.error().message } });
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_elevate(const Call&)
{
    return send(200, ordered_json { { "ok", system::elevate() } });
}

http::Response post_open_url(const Call& c)
{
    std::string url = text_of(c.body.contains("url") ? c.body["url"] : ordered_json());
    bool allowed = false;
    for (const auto& entry : open_url_allow_list())
        allowed |= entry == url;
    if (allowed && system::IS_WINDOWS())
        platform::shell().open(url);
    return send(200, ordered_json { { "ok", allowed } });
}

http::Response post_open_path(const Call& c)
{
    std::string path = text_of(c.body.contains("path") ? c.body["path"] : ordered_json());
    std::error_code ec;
    if (system::IS_WINDOWS() && !path.empty() && fs::exists(utf8::to_path(path), ec)) {
        platform::Command explorer { "explorer", {}, std::nullopt, "" };
        // Explorer splits its line at commas and equals signs too, and only quotes protect
        // them (a backslash escapes nothing there), so the path is always quoted.
        std::string quoted = path;
        if (quoted.size() > 3 && (quoted.back() == '\\' || quoted.back() == '/'))
            quoted.pop_back();
        quoted = "\"" + quoted + "\"";
        if (fs::is_directory(utf8::to_path(path), ec)) {
            explorer.args = { path };
            explorer.raw_args = quoted;
        } else {
            explorer.args = { "/select,", path };
            explorer.raw_args = "/select," + quoted;
        }
        platform::processes().start(explorer);
    }
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_open_folder(const Call& c)
{
    std::string path = text_of(c.body.contains("path") ? c.body["path"] : ordered_json());
    std::error_code ec;
    if (system::IS_WINDOWS() && !path.empty() && fs::is_directory(utf8::to_path(path), ec))
        platform::shell().open(path);
    return send(200, ordered_json { { "ok", true } });
}

// GET, in matching order: /api/state, /api/usage, /auth/callback, /api/gpu_panel,
// /api/version, /api/startup, /api/leaderboard, /api/auth/me, /api/bench/status,
// /api/bench/history, /api/bench/stress, /api/bench/sensors, /api/bench/recommend,
// /api/news, /api/nvidia, /api/game_modes/ (prefix), /api/cfg/cs2, /api/update,
// /api/update/status, /api/drivers, /api/clean/cats, /api/clean/status, /api/disk/drives,
// /api/disk/status, /api/disk/node, /api/disk/top, /api/mem, /api/search,
// /api/estimate/ (prefix), /api/game/ (prefix), /img/ (prefix); then static files.
const GetRoute GET_ROUTES[] = {
    { "/api/state", false, get_state },
    { "/api/usage", false, get_usage },
    { "/api/version", false, get_version },
    { "/api/game/", true, get_game_detail },
    { "/img/", true, get_image },
};

// POST, exact paths in matching order: /api/ping, /api/bye, /api/tweaks, /api/restore_all,
// /api/restore_point, /api/elevate, /api/pick_folder, /api/backup, /api/skip_backup,
// /api/game/preset, /api/game/reset, /api/steam, /api/auth/login, /api/auth/email_login,
// /api/auth/email_signup, /api/auth/email_reset, /api/auth/logout, /api/bench/quick,
// /api/bench/gpu, /api/leaderboard/submit, /api/bench/medium, /api/bench/medium_gpu,
// /api/bench/stress_start, /api/bench/stress_stop, /api/update/install,
// /api/drivers/rescan, /api/drivers/wu_search, /api/drivers/wu_install, /api/open_news,
// /api/cfg/cs2/apply, /api/ai/chat, /api/gpu_panel/open, /api/startup/toggle,
// /api/startup/cleanup, /api/startup/restore, /api/games/rescan,
// /api/nvidia/update_driver, /api/nvidia/apply, /api/nvidia/preset, /api/nvidia/restore,
// /api/game_mode/apply, /api/game_fps, /api/cfg/gta/restore, /api/cfg/cs2/restore,
// /api/open_url, /api/devmgmt, /api/clean/scan, /api/clean/run, /api/disk/scan,
// /api/mem/purge, /api/open_path, /api/launch, /api/open_folder.
const PostRoute POST_ROUTES[] = {
    { "/api/ping", post_ping },
    { "/api/bye", post_bye },
    { "/api/tweaks", post_tweaks },
    { "/api/restore_all", post_restore_all },
    { "/api/restore_point", post_restore_point },
    { "/api/elevate", post_elevate },
    { "/api/pick_folder", post_pick_folder },
    { "/api/backup", post_backup },
    { "/api/skip_backup", post_skip_backup },
    { "/api/game/preset", post_game_preset },
    { "/api/game/reset", post_game_reset },
    { "/api/steam", post_steam },
    { "/api/games/rescan", post_games_rescan },
    { "/api/game_fps", post_game_fps },
    { "/api/open_url", post_open_url },
    { "/api/open_path", post_open_path },
    { "/api/launch", post_launch },
    { "/api/open_folder", post_open_folder },
};

} // namespace

std::span<const GetRoute> get_routes()
{
    return GET_ROUTES;
}

std::span<const PostRoute> post_routes()
{
    return POST_ROUTES;
}

std::vector<std::string> open_url_allow_list()
{
    // The GPU vendors' driver pages and the pro presets' sources join this list with
    // their features.
    return {};
}

} // namespace vorlix::server
