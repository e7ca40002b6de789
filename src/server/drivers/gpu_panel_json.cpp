#include "server/drivers/gpu_panel_json.h"

namespace vorlix::server {

using nlohmann::ordered_json;

ordered_json gpu_driver_json(const gpu_vendor::DriverRecord& r)
{
    if (!r.adapter)
        return { { "found", false } };
    return { { "found", r.found }, { "gpu", r.gpu }, { "version", r.version }, { "date", r.date },
        { "age_days", r.age_days ? ordered_json(*r.age_days) : ordered_json(nullptr) }, { "status", r.status },
        { "app", r.app } };
}

ordered_json gpu_panel_json(const gpu_vendor::Panel& p)
{
    if (!p.ok)
        return { { "ok", false } };
    ordered_json presets = ordered_json::object();
    for (const auto& preset : p.guide->presets) {
        ordered_json items = ordered_json::array();
        for (const auto& i : preset.items)
            items.push_back({ { "name", i.name }, { "value", i.value }, { "kind", i.kind }, { "why", i.why } });
        presets[preset.key] = { { "title", preset.title }, { "icon", preset.icon }, { "desc", preset.desc },
            { "items", std::move(items) } };
    }
    ordered_json tips = ordered_json::array();
    for (const char* t : p.guide->tips)
        tips.push_back(t);
    return { { "ok", true }, { "vendor", p.vendor }, { "app_title", p.app->title }, { "driver", gpu_driver_json(p.driver) },
        { "where", p.guide->where }, { "tips", std::move(tips) }, { "presets", std::move(presets) } };
}

} // namespace vorlix::server
