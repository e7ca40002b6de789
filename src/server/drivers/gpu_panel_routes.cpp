// The AMD and Intel graphics panel: the driver, the vendor's program and the guides, for
// the vendor of the main adapter.
#include "core/base/elevation.h"
#include "core/drivers/gpu_vendor.h"
#include "server/drivers/gpu_panel_json.h"
#include "server/drivers/routes.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

std::string main_vendor(const State& st)
{
    auto hw = st.hardware.load();
    return hw ? gpu_vendor::vendor(hw->gpu.name) : "";
}

} // namespace

http::Response get_gpu_panel(const Call& c)
{
    return send(200, gpu_panel_json(gpu_vendor::status(main_vendor(c.st))));
}

http::Response post_gpu_panel_open(const Call& c)
{
    bool started = false;
    // Elevated, the vendor's program still starts with the signed-in user's rights.
    if (system::IS_WINDOWS())
        started = gpu_vendor::open_app(main_vendor(c.st), start_as_desktop_user);
    return send(200, ordered_json { { "ok", started } });
}

} // namespace vorlix::server
