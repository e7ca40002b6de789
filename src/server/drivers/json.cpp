#include "server/drivers/json.h"

namespace vorlix::server {

using nlohmann::ordered_json;

ordered_json driver_entry_json(const drivers::DriverEntry& e)
{
    ordered_json j { { "name", e.name }, { "version", e.version }, { "provider", e.provider }, { "date", e.date },
        { "age_days", e.age_days ? ordered_json(*e.age_days) : ordered_json(nullptr) }, { "status", e.status },
        { "note", e.note } };
    if (e.graphics) {
        j["vendor"] = e.vendor;
        if (const auto* link = drivers::vendor_link(e.vendor)) {
            j["link_title"] = link->title;
            j["link"] = link->url;
        }
        if (e.vendor == "nvidia")
            j["pretty"] = e.pretty;
    }
    return j;
}

ordered_json drivers_json(const drivers::Drivers& drv)
{
    auto devices = drv.devices();
    ordered_json groups = ordered_json::array();
    for (const auto& g : drivers::GROUPS) {
        ordered_json items = ordered_json::array();
        if (devices)
            if (auto it = devices->groups.find(g.key); it != devices->groups.end())
                for (const auto& e : it->second)
                    items.push_back(driver_entry_json(e));
        groups.push_back({ { "id", g.key }, { "title", g.title }, { "icon", g.icon }, { "items", std::move(items) } });
    }
    ordered_json problems = ordered_json::array();
    if (devices)
        for (const auto& p : devices->problems)
            problems.push_back({ { "name", p.name }, { "class", p.cls }, { "code", p.code }, { "text", p.text } });
    auto wu = drv.wu();
    ordered_json updates = ordered_json::array();
    for (const auto& u : wu->updates)
        updates.push_back({ { "id", u.id }, { "title", u.title }, { "cls", u.cls }, { "maker", u.maker },
            { "model", u.model }, { "date", u.date }, { "size", u.size }, { "gpu", u.gpu } });
    auto install = drv.install();
    ordered_json inst { { "state", install->state }, { "log", install->log } };
    if (install->state == "done")
        inst["reboot"] = install->reboot;
    return { { "scanning", drv.scanning() }, { "ready", devices != nullptr }, { "groups", std::move(groups) },
        { "problems", std::move(problems) },
        { "wu", { { "state", wu->state }, { "updates", std::move(updates) }, { "error", wu->error } } },
        { "install", std::move(inst) } };
}

} // namespace vorlix::server
