#include "core/games/modes.h"

#include <exception>

#include "common/rounding.h"
#include "core/games/cs2_config.h"
#include "core/games/steam.h"
#include "core/base/elevation.h"

namespace vorlix::game_modes {

namespace {

constexpr long long CS2_APPID = 730;

std::string main_gpu_name(const estimates::Context& ctx)
{
    return ctx.hardware ? ctx.hardware->gpu.name : std::string();
}

Fps fps_of(const estimates::FpsEstimate& e)
{
    return { static_cast<double>(e.fps1080), static_cast<double>(e.fps1440) };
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

bool is_gta(const GameEntry& game)
{
    return game.gta || game.appid == 271590 || game.appid == 3240220;
}

double vram_gb(const std::shared_ptr<const hardware::Hardware>& h)
{
    return h && h->gpu.vram_gb > 0 ? h->gpu.vram_gb : 8.0;
}

std::vector<Recommended> recommendations(const std::vector<GameEntry>& games, const estimates::Context& ctx,
    const CachedFps& cached, const bench::Display& monitor, std::optional<long long> target)
{
    std::vector<Recommended> out;
    for (const auto& game : games) {
        std::optional<Fps> est;
        if (const auto* row = estimates::catalogue_row(game)) {
            if (auto e = estimates::estimate(*row, ctx))
                est = fps_of(*e);
        } else if (game.appid) {
            est = cached(*game.appid);
        }
        if (!est)
            continue;
        Recommended r;
        r.id = game.id;
        r.name = game.name;
        r.appid = game.appid;
        r.source = game.source;
        r.recommendation = bench::recommend(est->fps1080, est->fps1440, game.appid, monitor, main_gpu_name(ctx), target);
        if (const auto* pro = pro_presets::find(game.appid, game.name)) {
            r.pro = pro;
            r.pro_fps1080 = round_half_even(est->fps1080 * pro->fps_mult, Beyond::Lowest);
            r.pro_fps1440 = round_half_even(est->fps1440 * pro->fps_mult, Beyond::Lowest);
        }
        out.push_back(std::move(r));
    }
    return out;
}

FpsBase fps_base(const GameEntry& game, const estimates::Context& ctx, const StoreFps& store)
{
    if (const auto* row = estimates::catalogue_row(game)) {
        auto e = estimates::estimate(*row, ctx);
        return { e ? std::optional(fps_of(*e)) : std::nullopt, "db" };
    }
    if (game.appid)
        return store(*game.appid);
    return {};
}

GameModes game_modes(const GameEntry& game, Fps fps, std::optional<std::string> source, const bench::Display& monitor,
    const estimates::Context& ctx)
{
    GameModes out;
    const auto* pro = pro_presets::find(game.appid, game.name);
    out.res = std::to_string(monitor.w) + "×" + std::to_string(monitor.h);

    std::optional<double> base;
    if (game.appid == CS2_APPID) {
        // A config that cannot be read counts as none here: the modes still show.
        if (auto status = game_configs::cs2_status("pro"); status && status->found) {
            out.cs2 = true;
            out.cs2_running = status->running;
            if (auto wh = resolution(status->res)) {
                base = static_cast<double>(round_half_even(
                    fps.fps1080 * game_configs::_fps_factor(static_cast<double>(wh->first), static_cast<double>(wh->second)),
                    Beyond::Lowest));
                out.res = status->res + (status->aspect.empty() ? "" : " · " + status->aspect) + " (из конфига CS2)";
            }
        }
    }

    out.modes = bench::modes(fps.fps1080, fps.fps1440, game.appid, monitor, main_gpu_name(ctx), pro, base);

    if (is_gta(game)) {
        double vram = vram_gb(ctx.hardware);
        auto status = gta_config::status("balance", vram);
        out.gta = status.found;
        out.gta_running = status.running;
        for (const auto& f : status.files) {
            out.gta_files.push_back(f.file.name);
            out.gta_backup |= f.has_backup;
        }
        if (out.gta)
            for (auto& mode : out.modes.modes)
                if (auto desc = gta_desc(mode.id); !desc.empty()) {
                    mode.settings = gta_config::describe(mode.id, vram);
                    mode.desc = desc;
                }
        out.gta_status = std::move(status);
    }

    out.hz = monitor.hz;
    out.source = std::move(source);
    auto fix = ctx.fps_fix.find(estimates::fix_key(game));
    bool own = fix != ctx.fps_fix.end();
    if (own)
        out.fix = fix->second;
    out.community = own ? 0 : ctx.community_factor(game.appid).second;
    return out;
}

Applied apply(const GameEntry& game, const std::string& mode, const std::string& win, const std::string& exe, double vram_gb,
    std::mutex& app_lock, system::Backup& backup)
{
    Applied out;
    auto step = [&](const char* name, const char* fallback, auto&& work) {
        try {
            std::string error = work();
            if (error.empty())
                out.done.emplace_back(name);
            else
                out.errors.push_back(error);
        } catch (const std::exception& e) {
            // Earlier steps stay applied; this one says what stopped it.
            out.errors.push_back(std::string(fallback) + ": " + e.what());
        }
    };

    if (!exe.empty()) {
        if (!system::is_admin()) {
            out.errors.emplace_back("профиль Windows — нужны права администратора");
        } else {
            step("профиль Windows", "профиль Windows", [&] {
                std::lock_guard lock(app_lock);
                auto applied = steam::apply_preset(exe, win == "fps" ? "fps" : "balance", backup);
                return applied ? std::string() : applied.error().message;
            });
        }
    }
    if (game.appid == CS2_APPID)
        step("графика CS2", "CS2", [&] {
            auto r = game_configs::cs2_apply(mode.empty() ? "pro" : mode);
            return r ? std::string() : r.error().message.empty() ? std::string("CS2") : r.error().message;
        });
    if (is_gta(game) && !gta_config::files().empty())
        step("графика GTA V (settings.xml)", "GTA V", [&] {
            auto r = gta_config::apply(mode.empty() ? "balance" : mode, vram_gb);
            return r ? std::string() : r.error().message.empty() ? std::string("GTA V") : r.error().message;
        });
    return out;
}

} // namespace vorlix::game_modes
