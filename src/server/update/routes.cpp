// The self-updater's routes: the check, the download's state and the install.
#include "server/update/routes.h"
#include "server/base/call.h"
#include "server/update/json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_update(const Call& c)
{
    return send(200, update_json(c.st.upd.check(c.target.find("force") != std::string::npos)));
}

http::Response get_update_status(const Call& c)
{
    return send(200, download_json(c.st.upd.state()));
}

http::Response post_update_install(const Call& c)
{
    return send(200, ordered_json { { "ok", c.st.upd.install(c.st.update_job) } });
}

} // namespace vorlix::server
