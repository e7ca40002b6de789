#include "server/update/json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json update_json(const updater::UpdateInfo& u)
{
    if (!u.configured)
        return { { "current", u.current }, { "available", false }, { "configured", false } };
    if (u.error)
        return { { "current", u.current }, { "available", false }, { "configured", true }, { "error", *u.error } };
    return { { "current", u.current }, { "latest", u.latest }, { "configured", true }, { "available", u.available },
        { "notes", u.notes }, { "url", u.url }, { "size", u.size }, { "sha256", u.sha256 }, { "can_install", u.can_install } };
}

ordered_json download_json(const updater::DownloadState& s)
{
    return { { "state", s.state }, { "progress", s.progress }, { "error", s.error } };
}

} // namespace vorlix::server
