// The cleaner's routes (junk, the disk analyser, memory);
// server/routes.cpp puts them in the tables at their place in the matching order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/base/call.h"

namespace vorlix::server {

// The cleaner: junk categories and cleaning, the disk analyser, the memory status and purge.
http::Response get_clean_cats(const Call& c);
http::Response get_clean_status(const Call& c);
http::Response post_clean_scan(const Call& c);
http::Response post_clean_run(const Call& c);
http::Response get_disk_drives(const Call& c);
http::Response get_disk_status(const Call& c);
http::Response get_disk_node(const Call& c);
http::Response get_disk_top(const Call& c);
http::Response post_disk_scan(const Call& c);
http::Response get_mem(const Call& c);
http::Response post_mem_purge(const Call& c);

} // namespace vorlix::server
