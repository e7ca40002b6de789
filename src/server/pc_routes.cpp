// The PC's routes: the front-end's start-up snapshot and the live usage sample.
#include "core/hardware/hardware.h"
#include "server/routes.h"
#include "server/server.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_state(const Call& c)
{
    return send_json(200, snapshot_text(c.st));
}

http::Response get_usage(const Call& c)
{
    return send(200, hardware::usage(c.st.usage));
}

} // namespace vorlix::server
