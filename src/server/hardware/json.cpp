#include "server/hardware/json.h"
#include "server/base/json_values.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json adapter_json(const hardware::Adapter& a)
{
    if (!a.detected)
        return { { "name", a.name }, { "vram_gb", static_cast<long long>(a.vram_gb) } };
    return { { "name", a.name }, { "vram_gb", a.vram_gb }, { "driver", or_null(a.driver) } };
}

ordered_json hardware_json(const hardware::HardwareInfo& info)
{
    ordered_json cpu = ordered_json::object();
    if (info.cpu)
        cpu = { { "name", info.cpu->name }, { "cores", or_null(info.cpu->cores) }, { "threads", or_null(info.cpu->threads) },
            { "mhz", or_null(info.cpu->mhz) } };
    ordered_json gpus = ordered_json::array();
    for (const auto& a : info.gpus)
        gpus.push_back(adapter_json(a));
    ordered_json disks = ordered_json::array();
    for (const auto& d : info.disks)
        disks.push_back({ { "name", or_null(d.name) }, { "type", d.type }, { "size_gb", d.size_gb }, { "system", d.system } });
    ordered_json os = ordered_json::object();
    if (info.os)
        os = { { "name", info.os->name }, { "build", info.os->build } };
    return { { "cpu", std::move(cpu) }, { "gpus", std::move(gpus) },
        { "ram", { { "total_gb", info.ram.total_gb }, { "sticks", info.ram.sticks }, { "speed", info.ram.speed } } },
        { "disks", std::move(disks) }, { "os", std::move(os) } };
}

} // namespace vorlix::server
