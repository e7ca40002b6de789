// The first-run backup, offered before the first tweak: into a folder the user picks, the
// registry keys that any tweak may change (one .reg export each), the active power scheme,
// a copy of the change journal and a text on how to put it all back. settings.json then
// records that the first run is done and where the backup went.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/tweaks/tweaks.h"
#include "platform/error.h"

namespace vorlix::first_run {

// The folder chosen in the system's folder dialog, or "".
std::string pick_folder();

struct BackupResult {
    std::string path;
    int reg_files = 0;
    std::optional<bool> restore_point;  // nullopt: not attempted
};
// Marks the first run done in `settings` once the backup is made.
Result<BackupResult> make_backup(
    settings::Store& settings, const std::string& folder, const std::vector<tweaks::Tweak>& tweaks, bool restore_point);

} // namespace vorlix::first_run
