// The startup manager's routes: the list, one switch, switching off what is better off, and
// putting back everything the program switched. All of them work on the request's thread.
#include <exception>

#include "core/base/elevation.h"
#include "core/tweaks/startup.h"
#include "server/tweaks/routes.h"
#include "server/tweaks/startup_json.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

ordered_json outcome_json(const Status& r)
{
    ordered_json out { { "ok", r.has_value() } };
    if (!r)
        out["error"] = r.error().message;
    return out;
}

} // namespace

http::Response get_startup(const Call& c)
{
    try {
        ordered_json items = ordered_json::array();
        for (const auto& it : startup::scan())
            items.push_back(startup_item_json(it));
        return send(200, ordered_json { { "ok", true }, { "items", std::move(items) },
            { "changed", startup::changed_count(c.st.settings) }, { "admin", system::is_admin() } });
    } catch (const std::exception& e) {
        return send(200, ordered_json { { "ok", false }, { "error", e.what() } });
    }
}

http::Response post_startup_toggle(const Call& c)
{
    return send(200, outcome_json(startup::set_enabled(c.st.settings, c.text("id"), c.flag("enabled"))));
}

http::Response post_startup_cleanup(const Call& c)
{
    auto r = startup::cleanup(c.st.settings);
    return send(200, ordered_json { { "ok", true }, { "done", r.done }, { "skipped", r.skipped } });
}

http::Response post_startup_restore(const Call& c)
{
    auto r = startup::restore(c.st.settings);
    return send(200, ordered_json { { "ok", r.status.has_value() }, { "count", r.count }, { "left", r.left } });
}

} // namespace vorlix::server
