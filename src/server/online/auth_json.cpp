#include "server/online/auth_json.h"

namespace vorlix::server {

nlohmann::ordered_json user_json(const auth::User& u)
{
    return { { "id", u.id ? nlohmann::ordered_json(*u.id) : nlohmann::ordered_json() }, { "name", u.name },
        { "username", u.username }, { "avatar", u.avatar }, { "email", u.email }, { "provider", u.provider } };
}

} // namespace vorlix::server
