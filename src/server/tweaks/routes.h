// The tweaks' routes (the batch, the journal's restores, the first-run backup, the startup manager);
// server/routes.cpp puts them in the tables at their place in the matching order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/base/call.h"

namespace vorlix::server {

// Tweaks, the journal's restores and the first-run backup.
http::Response post_tweaks(const Call& c);
http::Response post_restore_all(const Call& c);
// What the journal holds, newest first, in the user's words.
http::Response get_journal(const Call& c);
http::Response post_restore_point(const Call& c);
http::Response post_pick_folder(const Call& c);
http::Response post_backup(const Call& c);
http::Response post_skip_backup(const Call& c);
// The startup manager: the list of programs started at sign-in and their switches.
http::Response get_startup(const Call& c);
http::Response post_startup_toggle(const Call& c);
http::Response post_startup_cleanup(const Call& c);
http::Response post_startup_restore(const Call& c);

} // namespace vorlix::server
