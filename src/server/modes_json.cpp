#include "server/modes_json.h"

#include <nlohmann/json.hpp>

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

} // namespace vorlix::server
