// The drivers' routes (the survey and updates, the AMD and Intel panel, NVIDIA's settings);
// server/routes.cpp puts them in the tables at their place in the matching order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/base/call.h"

namespace vorlix::server {

// Drivers: the survey, Windows Update's driver updates, the Device Manager.
http::Response get_drivers(const Call& c);
http::Response post_drivers_rescan(const Call& c);
http::Response post_drivers_wu_search(const Call& c);
http::Response post_drivers_wu_install(const Call& c);
http::Response post_devmgmt(const Call& c);
// The AMD and Intel graphics panel.
http::Response get_gpu_panel(const Call& c);
http::Response post_gpu_panel_open(const Call& c);
// NVIDIA driver settings, globally or for one game, and the NVIDIA App.
http::Response get_nvidia(const Call& c);
http::Response post_nvidia_apply(const Call& c);
http::Response post_nvidia_preset(const Call& c);
http::Response post_nvidia_restore(const Call& c);
http::Response post_nvidia_update_driver(const Call& c);

} // namespace vorlix::server
