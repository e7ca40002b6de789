#include "server/games/estimates.h"

#include "core/online/community.h"
#include "core/base/settings.h"
#include "server/games/estimates_json.h"
#include "server/base/state.h"

using nlohmann::ordered_json;

namespace vorlix::server {

estimates::Context estimate_context(const ordered_json& settings, const std::shared_ptr<const hardware::Hardware>& h,
    const community::Figures& community)
{
    auto v = settings::view(settings);
    return estimates::context(h, { v.calib_gpu, v.calib_cpu }, std::move(v.fps_fix),
        [&community](std::optional<long long> appid) { return community.factor(appid); });
}

estimates::Context estimate_context(const State& st)
{
    return estimate_context(st.settings.load(), st.hardware.load(), st.community);
}

ordered_json fps(const ordered_json& game, const estimates::Context& ctx)
{
    return fps_json(estimates::estimate(game, ctx));
}

std::optional<double> record_correction(State& st, const std::string& game_id, double measured, double shown)
{
    auto game = st.find_game(game_id);
    if (!game || !estimates::measurable(measured, shown))
        return std::nullopt;
    auto target = estimates::correction_key(*game);
    std::lock_guard lock(st.settings.lock());
    ordered_json fixes = st.settings.load().value("fps_fix", ordered_json::object());
    if (!fixes.is_object())
        fixes = ordered_json::object();
    std::optional<double> own;
    if (fixes.contains(target.key) && fixes[target.key].is_number())
        own = fixes[target.key].get<double>();
    double m = estimates::correction(own, st.community.factor(target.community_appid).first, measured, shown);
    fixes[target.key] = m;
    if (auto u = st.settings.update(ordered_json { { "fps_fix", fixes } }); !u)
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
