// The route tables, in the order requests are matched; the handlers live in the domain's
// *_routes.cpp. Rows of features that do not exist yet are absent: such a GET falls through
// to the static files and such a POST gets 404 {"error": "unknown"}; each feature adds its
// rows at its place in the order below.
#include "server/routes.h"

namespace vorlix::server {

namespace {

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
    { "/api/news", false, get_news },
    { "/api/update", false, get_update },
    { "/api/update/status", false, get_update_status },
    { "/api/search", false, get_search },
    { "/api/estimate/", true, get_estimate },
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
    { "/api/update/install", post_update_install },
    { "/api/open_news", post_open_news },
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

} // namespace vorlix::server
