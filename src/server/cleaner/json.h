// The JSON forms of the cleaner's records: junk categories and results, the disk analyser's
// drives, status, folders and largest files, and the memory status. Key order is fixed here.
#pragma once

#include <nlohmann/json.hpp>

#include "core/cleaner/cleaner.h"

namespace vorlix::server {

// [{"id", "title", "icon", "desc", "risk", "default", "note", "admin"}], a missing note null.
nlohmann::ordered_json categories_json();
// {"running", "results": {id: {"size", "count"}}}
nlohmann::ordered_json junk_status_json(const cleaner::JunkScan::Status& status);
// [{"path", "total", "used", "free", "percent", "system"}]
nlohmann::ordered_json drives_json(const std::vector<cleaner::Drive>& drives);
// {"running", "drive", "files", "current", "done"}
nlohmann::ordered_json disk_status_json(const cleaner::DiskScan::Status& status);
// {"path", "size", "items"}: folders {"path", "name", "size", "hint", "kind", "has_children"},
// files {"path", "name", "size", "file", "hint", "kind"}
nlohmann::ordered_json node_json(const cleaner::Node& node);
// [{"path", "name", "size", "kind", "hint"}]
nlohmann::ordered_json top_files_json(const std::vector<cleaner::TopFile>& files);
// {"total", "used", "standby", "free", "percent"}
nlohmann::ordered_json memory_json(const cleaner::MemoryInfo& info);

} // namespace vorlix::server
