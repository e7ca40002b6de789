// The recommendations and the game modes: GET /api/bench/recommend, GET /api/game_modes/<id>
// and POST /api/game_mode/apply.
#include "server/modes.h"

#include <algorithm>
#include <exception>

#include "common/url.h"
#include "core/bench_modes.h"
#include "core/community.h"
#include "core/game_configs.h"
#include "core/games_db.h"
#include "core/gta_config.h"
#include "core/pro_presets.h"
#include "core/settings.h"
#include "core/steam.h"
#include "core/system.h"
#include "server/estimates.h"
#include "server/game_config_json.h"
#include "server/games_json.h"
#include "server/modes_json.h"
#include "server/query.h"
#include "server/routes.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

constexpr const char* NOT_FOUND = "Игра не найдена";
constexpr long long CS2_APPID = 730;

double number(const ordered_json& estimate, const char* key)
{
    auto it = estimate.find(key);
    return it != estimate.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool is_gta(const GameEntry& game)
{
    return game.gta || game.appid == 271590 || game.appid == 3240220;
}

std::string gpu_name(const EstimateContext& ctx)
{
    return ctx.hardware ? ctx.hardware->gpu.name : std::string();
}

// The main adapter's video memory; 8 GB when detection gave none.
double vram(const State& st)
{
    auto h = st.hardware.load();
    return h && h->gpu.vram_gb > 0 ? h->gpu.vram_gb : 8.0;
}

// "1280×960" as (1280, 960); nullopt for anything else.
std::optional<std::pair<long long, long long>> resolution(const std::string& res)
{
    static const std::string times = "×";
    auto at = res.find(times);
    if (at == std::string::npos)
        return std::nullopt;
    auto whole = [](std::string_view s) -> std::optional<long long> {
        if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        return std::stoll(std::string(s));
    };
    auto w = whole(std::string_view(res).substr(0, at));
    auto h = whole(std::string_view(res).substr(at + times.size()));
    if (!w || !h || *w == 0 || *h == 0)
        return std::nullopt;
    return std::pair { *w, *h };
}

std::string_view gta_desc(std::string_view id)
{
    if (id == "fps")
        return "Максимум кадров — для переполненных RP-серверов и слабых ПК";
    if (id == "balance")
        return "Красиво и плавно — лучший выбор для большинства";
    if (id == "quality")
        return "Максимальная красота — для мощных ПК";
    return {};
}

} // namespace

ordered_json recommendations(State& st, std::optional<long long> target)
{
    bench::Display monitor = st.monitor.get();
    auto settings = settings::load();
    auto ctx = estimate_context(settings, st.hardware.load(), st.community);
    ordered_json games = ordered_json::array();
    auto list = st.games.load();
    for (const auto& game : list ? *list : std::vector<GameEntry> {}) {
        ordered_json est;
        if (const auto* row = catalogue_row(game))
            est = fps(*row, ctx);
        else if (game.appid)
            if (auto cached = st.est_get(*game.appid))
                est = cached->value("fps", ordered_json());
        if (!est.is_object())
            continue;
        double f1080 = number(est, "1080"), f1440 = number(est, "1440");
        ordered_json item = { { "id", game.id }, { "name", game.name },
            { "appid", game.appid ? ordered_json(*game.appid) : ordered_json() }, { "source", source_text(game.source) } };
        add_recommendation(item, bench::recommend(f1080, f1440, game.appid, monitor, gpu_name(ctx), target));
        if (const auto* pro = pro_presets::find(game.appid, game.name))
            item["pro"] = { { "key", pro->key }, { "source", pro->source }, { "url", pro->url },
                { "settings", pro_rows_json(*pro) }, { "f1080", bench::round_even(f1080 * pro->fps_mult) },
                { "f1440", bench::round_even(f1440 * pro->fps_mult) } };
        games.push_back(std::move(item));
    }
    return { { "monitor", monitor_json(monitor) }, { "games", std::move(games) },
        { "calib", settings.value("calib", ordered_json()) } };
}

std::pair<ordered_json, ordered_json> game_fps_base(State& st, const GameEntry& game)
{
    if (const auto* row = catalogue_row(game))
        return { fps(*row, estimate_context(st)), "db" };
    if (game.appid) {
        auto answer = estimate(st, *game.appid);
        return { answer.value("fps", ordered_json()), answer.value("source", ordered_json()) };
    }
    return { nullptr, nullptr };
}

ordered_json game_modes(State& st, const std::string& id)
{
    auto game = st.find_game(id);
    if (!game)
        return { { "error", NOT_FOUND } };
    auto [est, source] = game_fps_base(st, *game);
    if (!est.is_object())
        return { { "error", "Нет оценки FPS для этой игры" } };
    double f1080 = number(est, "1080"), f1440 = number(est, "1440");

    bench::Display monitor = st.monitor.get();
    const auto* pro = pro_presets::find(game->appid, game->name);
    std::string res = std::to_string(monitor.w) + "×" + std::to_string(monitor.h);

    bool cs2 = false, cs2_running = false;
    std::optional<double> base;
    if (game->appid == CS2_APPID) {
        // A config that cannot be read counts as none here: the modes still show.
        if (auto status = game_configs::cs2_status("pro"); status && status->found) {
            cs2 = true;
            cs2_running = status->running;
            if (auto wh = resolution(status->res)) {
                base = static_cast<double>(bench::round_even(
                    f1080 * game_configs::_fps_factor(static_cast<double>(wh->first), static_cast<double>(wh->second))));
                res = status->res + (status->aspect.empty() ? "" : " · " + status->aspect) + " (из конфига CS2)";
            }
        }
    }

    auto ctx = estimate_context(st);
    bench::Modes m = bench::modes(f1080, f1440, game->appid, monitor, gpu_name(ctx), pro, base);

    bool gta = false, gta_running = false, gta_backup = false;
    ordered_json gta_files = ordered_json::array(), gta_status = ordered_json::array();
    if (is_gta(*game)) {
        double vram_gb = vram(st);
        auto status = gta_config::status("balance", vram_gb);
        gta = status.found;
        gta_running = status.running;
        gta_status = gta_status_json(status)["files"];
        for (const auto& f : status.files) {
            gta_files.push_back(f.file.name);
            gta_backup |= f.has_backup;
        }
        if (gta)
            for (auto& mode : m.modes)
                if (auto desc = gta_desc(mode.id); !desc.empty()) {
                    mode.settings = gta_config::describe(mode.id, vram_gb);
                    mode.desc = desc;
                }
    }

    ordered_json answer = modes_json(m);
    auto fix = ctx.fps_fix.find(fix_key(*game));
    bool own = fix != ctx.fps_fix.end();
    answer["res"] = res;
    answer["hz"] = monitor.hz;
    answer["source"] = source;
    answer["fix"] = own ? ordered_json(fix->second) : ordered_json();
    answer["community"] = own ? 0 : st.community.factor(game->appid).second;
    answer["cs2"] = cs2;
    answer["cs2_running"] = cs2_running;
    answer["gta"] = gta;
    answer["gta_running"] = gta_running;
    answer["gta_files"] = std::move(gta_files);
    answer["gta_backup"] = gta_backup;
    // Each file's differences from the balance preset, for the file list beside the modes.
    answer["gta_status"] = std::move(gta_status);
    return answer;
}

ordered_json apply_game_mode(State& st, const std::string& id, const std::string& mode, const std::string& win,
    const std::string& exe)
{
    auto game = st.find_game(id);
    if (!game)
        return { { "ok", false }, { "error", NOT_FOUND } };
    std::vector<std::string> done, errors;
    auto step = [&](const char* name, const char* fallback, auto&& work) {
        try {
            std::string error = work();
            if (error.empty())
                done.emplace_back(name);
            else
                errors.push_back(error);
        } catch (const std::exception& e) {
            // Earlier steps stay applied; this one says what stopped it.
            errors.push_back(std::string(fallback) + ": " + e.what());
        }
    };

    if (!exe.empty()) {
        if (!system::is_admin()) {
            errors.emplace_back("профиль Windows — нужны права администратора");
        } else {
            step("профиль Windows", "профиль Windows", [&] {
                std::lock_guard lock(st.lock);
                auto applied = steam::apply_preset(exe, win == "fps" ? "fps" : "balance", st.backup);
                return applied ? std::string() : applied.error().message;
            });
        }
    }
    if (game->appid == CS2_APPID)
        step("графика CS2", "CS2", [&] {
            auto r = game_configs::cs2_apply(mode.empty() ? "pro" : mode);
            return r.ok ? std::string() : r.error.empty() ? std::string("CS2") : r.error;
        });
    if (is_gta(*game) && !gta_config::files().empty())
        step("графика GTA V (settings.xml)", "GTA V", [&] {
            auto r = gta_config::apply(mode.empty() ? "balance" : mode, vram(st));
            return r.ok ? std::string() : r.error.empty() ? std::string("GTA V") : r.error;
        });
    return { { "ok", !done.empty() && errors.empty() }, { "done", done }, { "errors", errors } };
}

http::Response get_bench_recommend(const Call& c)
{
    std::string t = query_value(c.query, "target");
    std::optional<long long> target;
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos)
        target = t.size() > 9 ? 999999999LL : std::stoll(t);
    return send(200, recommendations(c.st, target));
}

http::Response get_game_modes(const Call& c)
{
    return send(200, game_modes(c.st, url::percent_decode(c.path.substr(std::string("/api/game_modes/").size()))));
}

http::Response post_game_mode_apply(const Call& c)
{
    return send(200, apply_game_mode(c.st, c.text("id"), c.text("mode"), c.text("win"), c.text("exe")));
}

} // namespace vorlix::server
