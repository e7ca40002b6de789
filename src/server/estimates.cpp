#include "server/estimates.h"

#include <algorithm>
#include <cmath>

#include "core/community.h"
#include "core/games_db.h"
#include "core/settings.h"
#include "platform/utf8.h"
#include "server/state.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

std::optional<long long> appid_of(const ordered_json& game)
{
    if (game.is_object() && game.contains("appid") && game["appid"].is_number_integer() && game["appid"].get<long long>() != 0)
        return game["appid"].get<long long>();
    return std::nullopt;
}

ordered_json corrected(const ordered_json& raw, double m)
{
    double r1080 = raw["1080"].get<double>() * m;
    double r1440 = raw["1440"].get<double>() * m;
    auto [label, colour] = games_db::verdict(r1080);
    return ordered_json { { "1080", games_db::round_half_even(r1080) }, { "1440", games_db::round_half_even(r1440) },
        { "verdict", { label, colour } } };
}

} // namespace

std::pair<double, double> calib(const ordered_json& settings)
{
    auto v = settings::view(settings);
    return { v.calib_gpu, v.calib_cpu };
}

std::string fix_key(const ordered_json& game)
{
    if (auto appid = appid_of(game))
        return std::to_string(*appid);
    if (game.is_object() && game.contains("name") && game["name"].is_string())
        return utf8::lower(game["name"].get<std::string>());
    return "";
}

std::string fix_key(const GameEntry& game)
{
    if (game.appid && *game.appid != 0)
        return std::to_string(*game.appid);
    return utf8::lower(game.name);
}

EstimateContext estimate_context(const ordered_json& settings, const std::shared_ptr<const Hardware>& h,
    const community::Figures& community)
{
    EstimateContext ctx;
    ctx.hardware = h;
    ctx.community = &community;
    if (h)
        ctx.scores = h->scores;
    auto v = settings::view(settings);
    ctx.factors = { v.calib_gpu, v.calib_cpu };
    ctx.fps_fix = std::move(v.fps_fix);
    return ctx;
}

EstimateContext estimate_context(const State& st)
{
    return estimate_context(settings::load(), st.hardware.load(), st.community);
}

ordered_json fps(const ordered_json& game, const EstimateContext& ctx)
{
    if (!ctx.hardware)
        return nullptr;
    ordered_json raw = games_db::estimate_fps(game, ctx.scores.first * ctx.factors.first, ctx.scores.second * ctx.factors.second,
        static_cast<double>(ctx.hardware->hw.ram.total_gb), ctx.hardware->gpu.vram_gb);
    if (raw.is_null())
        return raw;
    std::string key = fix_key(game);
    if (auto fix = ctx.fps_fix.find(key); fix != ctx.fps_fix.end()) {
        ordered_json out = corrected(raw, fix->second);
        out["fixed"] = true;
        return out;
    }
    auto [k, n] = ctx.community ? ctx.community->factor(appid_of(game)) : std::pair<std::optional<double>, long long> {};
    if (k) {
        ordered_json out = corrected(raw, *k);
        out["community"] = n;
        return out;
    }
    return raw;
}

const ordered_json* catalogue_row(const GameEntry& entry)
{
    if (entry.appid)
        if (auto row = games_db::game_by_appid(*entry.appid))
            return row;
    return games_db::game_by_name(utf8::lower(entry.name));
}

std::optional<double> record_correction(State& st, const std::string& game_id, double measured, double shown)
{
    auto game = st.find_game(game_id);
    if (!game || !(measured > 0) || !(shown > 0))
        return std::nullopt;
    // Keyed by the row the shown estimate came from: an entry's own appid or name may differ
    // from its row's (a Steam appid the database row lacks, an Epic game matched by name).
    const ordered_json* row = catalogue_row(*game);
    std::string key = row ? fix_key(*row) : fix_key(*game);
    std::optional<long long> community_appid = row ? appid_of(*row)
        : game->appid && *game->appid != 0                   ? game->appid
                                                             : std::nullopt;
    std::lock_guard lock(settings::lock());
    ordered_json fixes = settings::load().value("fps_fix", ordered_json::object());
    if (!fixes.is_object())
        fixes = ordered_json::object();
    double base = 1.0;
    if (fixes.contains(key) && fixes[key].is_number() && fixes[key].get<double>() != 0)
        base = fixes[key].get<double>();
    else if (auto [k, n] = st.community.factor(community_appid); k)
        base = *k;
    double m = std::clamp(base * measured / shown, 0.3, 3.0);
    m = std::nearbyint(m * 1000) / 1000;
    fixes[key] = m;
    if (auto u = settings::update(ordered_json { { "fps_fix", fixes } }); !u)
        return std::nullopt;
    if (game->appid && *game->appid != 0) {
        community::ReportHw names;
        if (auto hw = st.hardware.load()) {
            names.gpu = hw->gpu.name;
            names.cpu = hw->hw.cpu ? hw->hw.cpu->name : "";
        }
        st.community.report_async(game->appid, m, std::move(names));
    }
    st.est_clear();
    return m;
}

} // namespace vorlix::server
