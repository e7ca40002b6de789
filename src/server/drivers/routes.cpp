// The drivers' routes: the survey, the Windows Update search and installation, the Device
// Manager.
#include "core/base/elevation.h"
#include "platform/platform.h"
#include "server/drivers/json.h"
#include "server/drivers/routes.h"

using nlohmann::ordered_json;

namespace vorlix::server {

http::Response get_drivers(const Call& c)
{
    if (!c.st.drivers.devices() && !c.st.drivers.scanning())
        c.st.drivers.scan();
    return send(200, drivers_json(c.st.drivers));
}

http::Response post_drivers_rescan(const Call& c)
{
    c.st.drivers.scan();
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_drivers_wu_search(const Call& c)
{
    c.st.drivers.wu_search();
    return send(200, ordered_json { { "ok", true } });
}

http::Response post_drivers_wu_install(const Call& c)
{
    if (!system::is_admin())
        return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    return send(200, ordered_json { { "ok", c.st.drivers.wu_install(c.texts("ids")) } });
}

http::Response post_devmgmt(const Call&)
{
    if (system::IS_WINDOWS())
        platform::shell().open("devmgmt.msc");
    return send(200, ordered_json { { "ok", true } });
}

} // namespace vorlix::server
