// The route tables, in the order requests are matched (the first row whose path fits wins).
// A GET that no row takes falls through to the static files; a POST gets 404 {"error": "unknown"}.
#include "server/routes.h"

namespace vorlix::server {

namespace {

// GET, in matching order: /api/state, /api/usage, /api/journal, /auth/callback, /api/gpu_panel,
// /api/version, /api/startup, /api/leaderboard, /api/auth/me, /api/bench/status,
// /api/bench/history, /api/bench/stress, /api/bench/sensors, /api/bench/recommend,
// /api/news, /api/nvidia, /api/game_modes/ (prefix), /api/cfg/cs2, /api/update,
// /api/update/status, /api/drivers, /api/clean/cats, /api/clean/status, /api/disk/drives,
// /api/disk/status, /api/disk/node, /api/disk/top, /api/mem, /api/search,
// /api/estimate/ (prefix), /api/game/ (prefix), /api/art/ (prefix), /img/ (prefix); then
// static files.
const GetRoute GET_ROUTES[] = {
    { "/api/state", false, get_state },
    { "/api/usage", false, get_usage },
    { "/api/journal", false, get_journal },
    { "/auth/callback", false, get_auth_callback },
    { "/api/gpu_panel", false, get_gpu_panel },
    { "/api/version", false, get_version },
    { "/api/startup", false, get_startup },
    { "/api/leaderboard", false, get_leaderboard },
    { "/api/auth/me", false, get_auth_me },
    { "/api/bench/status", false, get_bench_status },
    { "/api/bench/history", false, get_bench_history },
    { "/api/bench/stress", false, get_bench_stress },
    { "/api/bench/sensors", false, get_bench_sensors },
    { "/api/bench/recommend", false, get_bench_recommend },
    { "/api/news", false, get_news },
    { "/api/nvidia", false, get_nvidia },
    { "/api/game_modes/", true, get_game_modes },
    { "/api/cfg/cs2", false, get_cfg_cs2 },
    { "/api/update", false, get_update },
    { "/api/update/status", false, get_update_status },
    { "/api/drivers", false, get_drivers },
    { "/api/clean/cats", false, get_clean_cats },
    { "/api/clean/status", false, get_clean_status },
    { "/api/disk/drives", false, get_disk_drives },
    { "/api/disk/status", false, get_disk_status },
    { "/api/disk/node", false, get_disk_node },
    { "/api/disk/top", false, get_disk_top },
    { "/api/mem", false, get_mem },
    { "/api/search", false, get_search },
    { "/api/estimate/", true, get_estimate },
    { "/api/game/", true, get_game_detail },
    { "/api/art/", true, get_game_art },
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
    { "/api/auth/login", post_auth_login },
    { "/api/auth/email_login", post_auth_email_login },
    { "/api/auth/email_signup", post_auth_email_signup },
    { "/api/auth/email_reset", post_auth_email_reset },
    { "/api/auth/logout", post_auth_logout },
    { "/api/bench/quick", post_bench_quick },
    { "/api/bench/gpu", post_bench_gpu },
    { "/api/leaderboard/submit", post_leaderboard_submit },
    { "/api/bench/medium", post_bench_medium },
    { "/api/bench/medium_gpu", post_bench_medium_gpu },
    { "/api/bench/stress_start", post_bench_stress_start },
    { "/api/bench/stress_stop", post_bench_stress_stop },
    { "/api/update/install", post_update_install },
    { "/api/drivers/rescan", post_drivers_rescan },
    { "/api/drivers/wu_search", post_drivers_wu_search },
    { "/api/drivers/wu_install", post_drivers_wu_install },
    { "/api/open_news", post_open_news },
    { "/api/cfg/cs2/apply", post_cfg_cs2_apply },
    { "/api/ai/chat", post_ai_chat },
    { "/api/gpu_panel/open", post_gpu_panel_open },
    { "/api/startup/toggle", post_startup_toggle },
    { "/api/startup/cleanup", post_startup_cleanup },
    { "/api/startup/restore", post_startup_restore },
    { "/api/games/rescan", post_games_rescan },
    { "/api/nvidia/update_driver", post_nvidia_update_driver },
    { "/api/nvidia/apply", post_nvidia_apply },
    { "/api/nvidia/preset", post_nvidia_preset },
    { "/api/nvidia/restore", post_nvidia_restore },
    { "/api/game_mode/apply", post_game_mode_apply },
    { "/api/game_fps", post_game_fps },
    { "/api/cfg/gta/restore", post_cfg_gta_restore },
    { "/api/cfg/cs2/restore", post_cfg_cs2_restore },
    { "/api/open_url", post_open_url },
    { "/api/devmgmt", post_devmgmt },
    { "/api/clean/scan", post_clean_scan },
    { "/api/clean/run", post_clean_run },
    { "/api/disk/scan", post_disk_scan },
    { "/api/mem/purge", post_mem_purge },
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
