// Internal to the server: what a route receives, the reply helpers, the route tables and
// the handlers of every domain. A route is a thin adapter: it reads the request through its
// `Call`, calls one unit with the state it serves, and shapes the reply.
#pragma once

#include <nlohmann/json.hpp>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http/server.h"
#include "server/state.h"

namespace vorlix::server {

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

using RouteFn = http::Response (*)(const Call&);
struct GetRoute {
    const char* path;
    bool prefix;
    RouteFn fn;
};
struct PostRoute {
    const char* path;
    RouteFn fn;
};

std::span<const GetRoute> get_routes();
std::span<const PostRoute> post_routes();

// ---- handlers by domain (each in its *_routes.cpp)

// The shell: version, liveness, elevation, opening links, paths and folders.
http::Response get_version(const Call& c);
http::Response post_ping(const Call& c);
http::Response post_bye(const Call& c);
http::Response post_elevate(const Call& c);
http::Response post_open_url(const Call& c);
http::Response post_open_path(const Call& c);
http::Response post_open_folder(const Call& c);
// Starts an executable with the signed-in user's rights even when the program is elevated.
bool start_as_desktop_user(const std::string& exe);

// The PC: the start-up snapshot and the live usage.
http::Response get_state(const Call& c);
http::Response get_usage(const Call& c);

// Benchmarks, calibration and the stress test.
http::Response get_bench_status(const Call& c);
http::Response get_bench_history(const Call& c);
http::Response get_bench_stress(const Call& c);
http::Response get_bench_sensors(const Call& c);
http::Response post_bench_quick(const Call& c);
http::Response post_bench_gpu(const Call& c);
http::Response post_bench_medium(const Call& c);
http::Response post_bench_medium_gpu(const Call& c);
http::Response post_bench_stress_start(const Call& c);
http::Response post_bench_stress_stop(const Call& c);

// Tweaks, the journal's restores and the first-run backup.
http::Response post_tweaks(const Call& c);
http::Response post_restore_all(const Call& c);
// What the journal holds, newest first, in the user's words.
http::Response get_journal(const Call& c);
http::Response post_restore_point(const Call& c);
http::Response post_pick_folder(const Call& c);
http::Response post_backup(const Call& c);
http::Response post_skip_backup(const Call& c);

// The games catalogue's estimates.
http::Response post_game_fps(const Call& c);

// The game library: artwork, Steam actions, launching, the per-game Windows profile, rescans.
http::Response get_image(const Call& c);
http::Response get_game_detail(const Call& c);
// The picture an Xbox game's package ships in its folder: /api/art/<game id>/<cover or hero>.
http::Response get_game_art(const Call& c);
nlohmann::ordered_json game_detail(const State& st, const std::string& id);
http::Response post_steam(const Call& c);
http::Response post_launch(const Call& c);
http::Response post_game_preset(const Call& c);
http::Response post_game_reset(const Call& c);
http::Response post_games_rescan(const Call& c);

// The game configs: Counter-Strike 2's video config, the restore of GTA V's settings.
http::Response get_cfg_cs2(const Call& c);
http::Response post_cfg_cs2_apply(const Call& c);
http::Response post_cfg_cs2_restore(const Call& c);
http::Response post_cfg_gta_restore(const Call& c);

// The cleaner: junk categories and cleaning, the disk analyser, the memory status and purge.
http::Response get_clean_cats(const Call& c);
http::Response get_clean_status(const Call& c);
http::Response post_clean_scan(const Call& c);
http::Response post_clean_run(const Call& c);
http::Response get_disk_drives(const Call& c);
http::Response get_disk_status(const Call& c);
http::Response get_disk_node(const Call& c);
http::Response get_disk_top(const Call& c);
http::Response post_disk_scan(const Call& c);
http::Response get_mem(const Call& c);
http::Response post_mem_purge(const Call& c);
// The startup manager: the list of programs started at sign-in and their switches.
http::Response get_startup(const Call& c);
http::Response post_startup_toggle(const Call& c);
http::Response post_startup_cleanup(const Call& c);
http::Response post_startup_restore(const Call& c);
// Drivers: the survey, Windows Update's driver updates, the Device Manager.
http::Response get_drivers(const Call& c);
http::Response post_drivers_rescan(const Call& c);
http::Response post_drivers_wu_search(const Call& c);
http::Response post_drivers_wu_install(const Call& c);
http::Response post_devmgmt(const Call& c);

// Recommendations and game modes: the advised preset per game, one game's modes, applying one.
http::Response get_bench_recommend(const Call& c);
http::Response get_game_modes(const Call& c);
http::Response post_game_mode_apply(const Call& c);

// The AMD and Intel graphics panel.
http::Response get_gpu_panel(const Call& c);
http::Response post_gpu_panel_open(const Call& c);

// NVIDIA driver settings, globally or for one game, and the NVIDIA App.
http::Response get_nvidia(const Call& c);
http::Response post_nvidia_apply(const Call& c);
http::Response post_nvidia_preset(const Call& c);
http::Response post_nvidia_restore(const Call& c);
http::Response post_nvidia_update_driver(const Call& c);
// The Steam store: the search box, any Steam game's estimate, and the news and the updates
// from the outside web services.
http::Response get_search(const Call& c);
http::Response get_estimate(const Call& c);
// The estimate answer of a Steam appid (cached in the state once the hardware is known).
nlohmann::ordered_json estimate(State& st, long long appid);
http::Response get_news(const Call& c);
http::Response post_open_news(const Call& c);
http::Response get_update(const Call& c);
http::Response get_update_status(const Call& c);
http::Response post_update_install(const Call& c);
// The leaderboard and the AI assistant.
http::Response get_leaderboard(const Call& c);
http::Response post_leaderboard_submit(const Call& c);
http::Response post_ai_chat(const Call& c);
// Sign-in: Discord's return to the local callback, the signed-in user, e-mail sign-in,
// sign-up and reset, sign-out.
http::Response get_auth_callback(const Call& c);
http::Response get_auth_me(const Call& c);
http::Response post_auth_login(const Call& c);
http::Response post_auth_email_login(const Call& c);
http::Response post_auth_email_signup(const Call& c);
http::Response post_auth_email_reset(const Call& c);
http::Response post_auth_logout(const Call& c);
// Runs after a successful sign-in (e-mail or Discord), on the request's thread: where the
// leaderboard offers the best local result.
void after_sign_in(State& st);

// A reply: JSON text for objects and lists, content type application/json; charset=utf-8.
http::Response send(int status, const nlohmann::ordered_json& body, std::vector<http::Header> extra = {});
// A reply of raw bytes with its content type.
http::Response send_bytes(int status, std::string body, const std::string& content_type, std::vector<http::Header> extra = {});
// A reply whose JSON text is written already (in the layout `send` writes).
http::Response send_json(int status, std::string text, std::vector<http::Header> extra = {});
http::Response forbidden();

// The static file behind a GET path (the last step of the GET table).
http::Response static_file(const std::string& web_root, const std::string& path);
std::string content_type_for(const std::string& file_name);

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
