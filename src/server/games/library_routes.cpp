// The game library's routes: artwork, Steam actions, launching, and the per-game Windows
// profile. Thin adapters over the steam unit.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/url.h"
#include "core/base/elevation.h"
#include "core/games/libraries.h"
#include "core/games/steam.h"
#include "core/base/winpath.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "server/games/routes.h"
#include "server/base/loaders.h"
#include "server/base/call.h"
#include "server/base/state.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

bool all_digits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number of any length with an optional sign, as canonical decimal text ("+0730"
// gives "730", "-0" gives "0"); nullopt for anything else.
std::optional<std::string> whole_number_text(std::string_view s)
{
    bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    if (!all_digits(s))
        return std::nullopt;
    size_t first = s.find_first_not_of('0');
    std::string digits = first == std::string_view::npos ? "0" : std::string(s.substr(first));
    return negative && digits != "0" ? "-" + digits : digits;
}

bool absolute(std::string_view p)
{
    return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

// A target Windows cannot open (no Steam installed, a game moved away) is an outcome the
// user meets, not a fault of the program: the route answers as it always does and the
// failure goes to the error log once.
bool shell_open(const Call& c, const std::string& target)
{
    if (platform::shell().open(target))
        return true;
    log_error("POST " + c.path, "Windows не смог открыть " + target);
    return false;
}

} // namespace

http::Response get_image(const Call& c)
{
    // Exactly "", "img", appid, kind.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = c.path.find('/', start);
        parts.push_back(c.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    auto appid_text = parts.size() == 4 ? whole_number_text(parts[2]) : std::nullopt;
    if (parts.size() != 4 || !parts[0].empty() || parts[1] != "img" || !appid_text)
        throw RouteFailure("Неверный адрес картинки: " + c.path);
    const std::string& kind = parts[3];
    // Beyond twelve digits no Steam app exists, so there is nothing cached to look for.
    std::optional<std::string> file;
    if (appid_text->size() <= 13)
        file = steam::local_image(c.st.steam_root, std::stoll(*appid_text), kind);
    if (file) {
        std::ifstream in(utf8::to_path(*file), std::ios::binary);
        if (in) {
            std::ostringstream ss;
            ss << in.rdbuf();
            return send_bytes(200, ss.str(), steam::image_content_type(*file));
        }
    }
    return send_bytes(302, "", "image/jpeg", { { "Location", steam::cdn_image(*appid_text, kind) } });
}

http::Response get_game_art(const Call& c)
{
    // "/api/art/" + the percent-encoded game id + "/" + kind; the id names a game, never a file.
    std::string rest = c.path.substr(std::string("/api/art/").size());
    size_t slash = rest.rfind('/');
    std::string kind = slash == std::string::npos ? "" : rest.substr(slash + 1);
    auto game = slash == std::string::npos ? std::nullopt : c.st.find_game(url::percent_decode(rest.substr(0, slash)));
    std::optional<std::string> file;
    if (game && (kind == "cover" || kind == "hero"))
        file = libraries::xbox_art(*game, kind == "cover" ? libraries::ArtKind::Cover : libraries::ArtKind::Hero);
    if (file) {
        std::ifstream in(utf8::to_path(*file), std::ios::binary);
        std::ostringstream ss;
        if (in && ss << in.rdbuf())
            return send_bytes(200, ss.str(), steam::image_content_type(*file));
    }
    return send(404, ordered_json { { "error", "Картинки нет" } });
}

http::Response get_game_detail(const Call& c)
{
    std::string id = url::percent_decode(c.path.substr(std::string("/api/game/").size()));
    return send(200, game_detail(c.st, id));
}

ordered_json game_detail(const State& st, const std::string& id)
{
    auto game = st.find_game(id);
    if (!game)
        return { { "error", "Игра не найдена" } };
    ordered_json exes = ordered_json::array();
    const std::string& folder = game->folder;
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(utf8::to_path(folder), ec))
        for (const auto& exe : steam::find_exes(folder))
            exes.push_back({ { "path", exe }, { "preset", steam::current_preset(exe) } });
    return { { "exes", std::move(exes) } };
}

http::Response post_steam(const Call& c)
{
    long long appid = static_cast<long long>(c.number("appid"));  // truncated toward zero
    std::string action = c.text("action");
    std::string target = action == "run" ? "steam://rungameid/" + std::to_string(appid)
        : action == "store"              ? "steam://store/" + std::to_string(appid)
                                         : "steam://nav/games/details/" + std::to_string(appid);
    if (system::IS_WINDOWS())
        shell_open(c, target);
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_launch(const Call& c)
{
    auto game = c.st.find_game(c.text("id"));
    if (!game)
        return send(200, ordered_json { { "ok", false } });
    std::string target = game->launch_url.value_or("");
    if (target.empty()) {
        std::string hint = game->exe_hint.value_or("");
        // An absolute hint (GOG keeps the full path) stands on its own, as a path join would
        // have it.
        if (!hint.empty())
            target = absolute(hint) ? hint : winpath::join(game->folder, hint);
    }
    if (!system::IS_WINDOWS() || target.empty())
        return send(200, ordered_json { { "ok", false } });
    // An executable found through the user's own registry or folders is never started with
    // the program's administrator rights; addresses go to their launchers, which run as the
    // user anyway.
    if (absolute(target) && system::is_admin()) {
        if (start_as_desktop_user(target))
            return send(200, ordered_json { { "ok", true } });
        log_error("POST " + c.path, "Windows не смог запустить " + target);
        return send(200, ordered_json { { "ok", false } });
    }
    return send(200, ordered_json { { "ok", shell_open(c, target) } });
}

http::Response post_game_preset(const Call& c)
{
    if (!system::is_admin())
        return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    std::string exe = c.text("exe");
    if (exe.empty())
        return send(200, ordered_json { { "ok", false }, { "error", "Не выбран файл игры" } });
    Status applied;
    {
        // The journal lock: tweaks and the full restore change the same journal.
        std::lock_guard lock(c.st.lock);
        applied = steam::apply_preset(exe, c.text("preset"), c.st.backup);
    }
    if (!applied)
        return send(200, ordered_json { { "ok", false }, { "error", applied.error().message } });
    return send(200, ordered_json { { "ok", true }, { "preset", steam::current_preset(exe) } });
}

http::Response post_game_reset(const Call& c)
{
    std::string exe = c.text("exe");
    if (exe.empty())
        return send(200, ordered_json { { "ok", false }, { "error", "Не выбран файл игры" } });
    steam::reset_game(exe);
    return send(200, ordered_json { { "ok", true }, { "preset", steam::current_preset(exe) } });
}

http::Response post_games_rescan(const Call& c)
{
    bool started = rescan(c.st);
    auto games = c.st.games.load();
    return send(200, ordered_json { { "ok", started }, { "count", games ? games->size() : 0 } });
}

} // namespace vorlix::server
