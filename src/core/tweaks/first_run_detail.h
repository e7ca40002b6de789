// The pieces of the first-run backup that its tests check on their own: which keys are
// exported, under which file names, and the instruction file's text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/tweaks/tweaks.h"
#include "platform/registry.h"

namespace vorlix::first_run {

// The distinct (hive, key path) pairs of the tweaks' registry settings, sorted.
std::vector<std::pair<platform::Hive, std::string>> backup_keys(const std::vector<tweaks::Tweak>& tweaks);
// The export file name of key number `index`, e.g. 24_HKLM_Memory_Management.reg.
std::string export_name(int index, platform::Hive hive, const std::string& path);
// The seven lines of the instruction file, CR LF after each.
std::string instructions(const std::string& stamp);

} // namespace vorlix::first_run
