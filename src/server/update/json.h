// The update information and the download state as the API sends them.
#pragma once

#include <nlohmann/json.hpp>

#include "core/update/updater.h"

namespace vorlix::server {

// Without a source: {"current", "available", "configured"}; after a failed check:
// {"current", "available", "configured", "error"}; else every key.
nlohmann::ordered_json update_json(const updater::UpdateInfo& u);
nlohmann::ordered_json download_json(const updater::DownloadState& s);

} // namespace vorlix::server
