// The PC's routes: the front-end's start-up snapshot and the live usage sample.
#include "core/hardware.h"
#include "server/routes.h"
#include "server/server.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_state(const Call& c)
{
    static const std::string JSON = "application/json; charset=utf-8";
    return send_bytes(200, snapshot_text(c.st), JSON);
}

http::Response get_usage(const Call& c)
{
    return send(200, hardware::usage(c.st.usage));
}

} // namespace vorlix::server
