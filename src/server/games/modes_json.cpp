#include "server/games/modes_json.h"

#include <nlohmann/json.hpp>

#include "server/games/config_json.h"
#include "server/games/json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json monitor_json(const bench::Display& monitor)
{
    return { { "hz", monitor.hz }, { "w", monitor.w }, { "h", monitor.h } };
}

void add_recommendation(ordered_json& into, const bench::Recommendation& r)
{
    ordered_json table = ordered_json::array();
    for (const auto& row : r.table)
        table.push_back({ { "preset", row.preset }, { "f1080", row.f1080 }, { "f1440", row.f1440 } });
    into["preset"] = r.preset;
    into["fps"] = r.fps;
    into["target"] = r.target;
    into["res"] = r.res;
    into["upscale"] = r.upscale;
    into["competitive"] = r.competitive;
    into["kind"] = r.kind;
    into["enough"] = r.enough;
    into["table"] = std::move(table);
    into["tips"] = r.tips;
}

ordered_json modes_json(const bench::Modes& m)
{
    ordered_json list = ordered_json::array();
    for (const auto& x : m.modes)
        list.push_back({ { "id", x.id }, { "title", x.title }, { "icon", x.icon }, { "fps", x.fps }, { "win", x.win },
            { "desc", x.desc }, { "settings", x.settings }, { "ok", x.ok } });
    return { { "kind", m.kind }, { "target", m.target }, { "modes", std::move(list) } };
}

ordered_json pro_rows_json(const pro_presets::Preset& p)
{
    ordered_json rows = ordered_json::array();
    for (const auto& r : p.settings)
        rows.push_back({ r.name, r.value, r.kind, r.note });
    return rows;
}

ordered_json recommended_json(const game_modes::Recommended& r)
{
    ordered_json item = { { "id", r.id }, { "name", r.name }, { "appid", r.appid ? ordered_json(*r.appid) : ordered_json() },
        { "source", source_text(r.source) } };
    add_recommendation(item, r.recommendation);
    if (r.pro)
        item["pro"] = { { "key", r.pro->key }, { "source", r.pro->source }, { "url", r.pro->url },
            { "settings", pro_rows_json(*r.pro) }, { "f1080", r.pro_fps1080 }, { "f1440", r.pro_fps1440 } };
    return item;
}

ordered_json recommendations_json(
    const bench::Display& monitor, const std::vector<game_modes::Recommended>& games, const ordered_json& calib)
{
    ordered_json list = ordered_json::array();
    for (const auto& r : games)
        list.push_back(recommended_json(r));
    return { { "monitor", monitor_json(monitor) }, { "games", std::move(list) }, { "calib", calib } };
}

ordered_json game_modes_json(const game_modes::GameModes& m)
{
    ordered_json answer = modes_json(m.modes);
    answer["res"] = m.res;
    answer["hz"] = m.hz;
    answer["source"] = m.source ? ordered_json(*m.source) : ordered_json();
    answer["fix"] = m.fix ? ordered_json(*m.fix) : ordered_json();
    answer["community"] = m.community;
    answer["cs2"] = m.cs2;
    answer["cs2_running"] = m.cs2_running;
    answer["gta"] = m.gta;
    answer["gta_running"] = m.gta_running;
    answer["gta_files"] = m.gta_files;
    answer["gta_backup"] = m.gta_backup;
    // Each file's differences from the balance preset, for the file list beside the modes.
    answer["gta_status"] = m.gta_status ? gta_status_json(*m.gta_status)["files"] : ordered_json::array();
    return answer;
}

ordered_json applied_json(const game_modes::Applied& a)
{
    return { { "ok", a.ok() }, { "done", a.done }, { "errors", a.errors } };
}

} // namespace vorlix::server
