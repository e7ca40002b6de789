#include "core/games/estimates.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/rounding.h"
#include "core/games/db.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::estimates {

namespace {

std::optional<long long> row_appid(const ordered_json& game)
{
    if (game.is_object() && game.contains("appid") && game["appid"].is_number_integer() && game["appid"].get<long long>() != 0)
        return game["appid"].get<long long>();
    return std::nullopt;
}

FpsEstimate scaled(const games_db::Estimate& raw, double m)
{
    double r1080 = static_cast<double>(raw.fps1080) * m;
    double r1440 = static_cast<double>(raw.fps1440) * m;
    FpsEstimate out;
    out.fps1080 = round_half_even(r1080, Beyond::Saturate);
    out.fps1440 = round_half_even(r1440, Beyond::Saturate);
    // Judged on the corrected rate before rounding: 29.6 is still "Не потянет".
    out.verdict = games_db::verdict(r1080);
    return out;
}

} // namespace

Context context(std::shared_ptr<const hardware::Hardware> hardware, std::pair<double, double> factors,
    std::map<std::string, double, std::less<>> fps_fix, CommunityFactor community)
{
    Context ctx;
    ctx.community = std::move(community);
    if (hardware)
        ctx.scores = hardware->scores;
    ctx.hardware = std::move(hardware);
    ctx.factors = factors;
    ctx.fps_fix = std::move(fps_fix);
    return ctx;
}

std::string fix_key(const ordered_json& game)
{
    if (auto appid = row_appid(game))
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

const ordered_json* catalogue_row(const GameEntry& entry)
{
    if (entry.appid)
        if (auto row = games_db::game_by_appid(*entry.appid))
            return row;
    return games_db::game_by_name(utf8::lower(entry.name));
}

std::optional<FpsEstimate> estimate(const ordered_json& game, const Context& ctx)
{
    if (!ctx.hardware)
        return std::nullopt;
    auto raw = games_db::estimate(game, ctx.scores.first * ctx.factors.first, ctx.scores.second * ctx.factors.second,
        static_cast<double>(ctx.hardware->hw.ram.total_gb), ctx.hardware->gpu.vram_gb);
    if (!raw)
        return std::nullopt;
    if (auto fix = ctx.fps_fix.find(fix_key(game)); fix != ctx.fps_fix.end()) {
        FpsEstimate out = scaled(*raw, fix->second);
        out.fixed = true;
        return out;
    }
    if (auto [k, n] = ctx.community_factor(row_appid(game)); k) {
        FpsEstimate out = scaled(*raw, *k);
        out.community = n;
        return out;
    }
    FpsEstimate out;
    out.fps1080 = raw->fps1080;
    out.fps1440 = raw->fps1440;
    out.verdict = raw->verdict;
    return out;
}

CorrectionKey correction_key(const GameEntry& game)
{
    // Keyed by the row the shown estimate came from: an entry's own appid or name may differ
    // from its row's (a Steam appid the database row lacks, an Epic game matched by name).
    const ordered_json* row = catalogue_row(game);
    CorrectionKey out;
    out.key = row ? fix_key(*row) : fix_key(game);
    out.community_appid = row ? row_appid(*row) : game.appid && *game.appid != 0 ? game.appid : std::nullopt;
    return out;
}

bool measurable(double measured, double shown)
{
    return measured > 0 && shown > 0;
}

double correction(std::optional<double> own, std::optional<double> community, double measured, double shown)
{
    double base = 1.0;
    if (own && *own != 0)
        base = *own;
    else if (community)
        base = *community;
    double m = std::clamp(base * measured / shown, 0.3, 3.0);
    return std::nearbyint(m * 1000) / 1000;
}

} // namespace vorlix::estimates
