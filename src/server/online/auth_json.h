// The signed-in user as the API sends it: "id" (text or null), "name", "username", "avatar",
// "email", "provider".
#pragma once

#include <nlohmann/json.hpp>

#include "core/online/auth_text.h"

namespace vorlix::server {

nlohmann::ordered_json user_json(const auth::User& user);

} // namespace vorlix::server
