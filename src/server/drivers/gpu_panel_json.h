// The JSON forms of the graphics driver record and of the AMD and Intel panel, as GET
// /api/gpu_panel sends them.
#pragma once

#include <nlohmann/json.hpp>

#include "core/drivers/gpu_vendor.h"

namespace vorlix::server {

// {"found", "gpu", "version", "date", "age_days", "status", "app"}, or only {"found": false}
// when no adapter matched.
nlohmann::ordered_json gpu_driver_json(const gpu_vendor::DriverRecord& r);
// {"ok": true, "vendor", "app_title", "driver", "where", "tips", "presets"}, or {"ok": false}.
nlohmann::ordered_json gpu_panel_json(const gpu_vendor::Panel& p);

} // namespace vorlix::server
