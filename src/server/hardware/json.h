// The JSON forms of the hardware records, as the snapshot sends them; the key order is part
// of what the front-end receives.
#pragma once

#include <nlohmann/json.hpp>

#include "core/hardware/hardware.h"

namespace vorlix::server {

// {"cpu", "gpus", "ram", "disks", "os"}; an absent cpu or os is {}, absent counts are null.
nlohmann::ordered_json hardware_json(const hardware::HardwareInfo& info);
// {"name", "vram_gb", "driver"}; the placeholder is {"name", "vram_gb": 0}.
nlohmann::ordered_json adapter_json(const hardware::Adapter& adapter);

} // namespace vorlix::server
