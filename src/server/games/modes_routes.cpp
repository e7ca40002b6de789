// The recommendations and the game modes: GET /api/bench/recommend, GET /api/game_modes/<id>
// and POST /api/game_mode/apply, over core/games/modes.h.
#include "common/url.h"
#include "core/games/modes.h"
#include "core/base/settings.h"
#include "server/games/estimates.h"
#include "server/games/modes_json.h"
#include "server/base/query.h"
#include "server/games/routes.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

double number(const ordered_json& estimate, const char* key)
{
    auto it = estimate.find(key);
    return it != estimate.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::optional<game_modes::Fps> fps_from(const ordered_json& estimate)
{
    if (!estimate.is_object())
        return std::nullopt;
    return game_modes::Fps { number(estimate, "1080"), number(estimate, "1440") };
}

ordered_json recommendations(State& st, std::optional<long long> target)
{
    bench::Display monitor = st.monitor.get();
    auto settings = st.settings.load();
    auto ctx = estimate_context(settings, st.hardware.load(), st.community);
    auto list = st.games.load();
    auto cached = [&st](long long appid) -> std::optional<game_modes::Fps> {
        if (auto answer = st.est_get(appid))
            return fps_from(answer->value("fps", ordered_json()));
        return std::nullopt;
    };
    auto games = game_modes::recommendations(list ? *list : std::vector<GameEntry> {}, ctx, cached, monitor, target);
    return recommendations_json(monitor, games, settings.value("calib", ordered_json()));
}

ordered_json game_modes_of(State& st, const std::string& id)
{
    auto game = st.find_game(id);
    if (!game)
        return { { "error", game_modes::NOT_FOUND } };
    auto ctx = estimate_context(st);
    auto store = [&st](long long appid) {
        auto answer = estimate(st, appid);
        auto source = answer.value("source", ordered_json());
        return game_modes::FpsBase { fps_from(answer.value("fps", ordered_json())),
            source.is_string() ? std::optional(source.get<std::string>()) : std::nullopt };
    };
    auto base = game_modes::fps_base(*game, ctx, store);
    if (!base.fps)
        return { { "error", game_modes::NO_ESTIMATE } };
    // Read only for a game that has modes: the assistant's summary names the monitor once read.
    bench::Display monitor = st.monitor.get();
    return game_modes_json(game_modes::game_modes(*game, *base.fps, std::move(base.source), monitor, ctx));
}

} // namespace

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
    return send(200, game_modes_of(c.st, url::percent_decode(c.path.substr(std::string("/api/game_modes/").size()))));
}

http::Response post_game_mode_apply(const Call& c)
{
    auto game = c.st.find_game(c.text("id"));
    if (!game)
        return send(200, ordered_json { { "ok", false }, { "error", game_modes::NOT_FOUND } });
    auto applied = game_modes::apply(
        *game, c.text("mode"), c.text("win"), c.text("exe"), game_modes::vram_gb(c.st.hardware.load()), c.st.lock, c.st.backup);
    return send(200, applied_json(applied));
}

} // namespace vorlix::server
