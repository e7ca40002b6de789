// The JSON form of the driver survey, the update search and the installation, as GET
// /api/drivers sends them; the key order is part of what the front-end receives.
#pragma once

#include <nlohmann/json.hpp>

#include "core/drivers/drivers.h"

namespace vorlix::server {

// {"scanning", "ready", "groups", "problems", "wu", "install"}.
nlohmann::ordered_json drivers_json(const drivers::Drivers& drv);
nlohmann::ordered_json driver_entry_json(const drivers::DriverEntry& e);

} // namespace vorlix::server
