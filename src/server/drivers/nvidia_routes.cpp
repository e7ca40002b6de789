// The NVIDIA settings' routes: every driver session runs in a worker child (`isolated`);
// the driver record and the NVIDIA App are answered here.
#include "common/url.h"
#include "core/base/elevation.h"
#include "core/drivers/nvidia.h"
#include "server/drivers/gpu_panel_json.h"
#include "server/drivers/routes.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

ordered_json presets_json()
{
    ordered_json out = ordered_json::object();
    for (const auto& p : nvidia::PRESETS) {
        ordered_json set = ordered_json::object();
        for (const auto& [key, index] : p.set)
            set[key] = index;
        out[p.key] = { { "title", p.title }, { "icon", p.icon }, { "desc", p.desc }, { "set", std::move(set) } };
    }
    return out;
}

ordered_json driver_json()
{
    return system::IS_WINDOWS() ? gpu_driver_json(nvidia::driver_info()) : ordered_json { { "found", false } };
}

// The child's "result" is the reply; its "error" becomes {"ok": false, "error"}.
ordered_json reply_of(const ordered_json& answer)
{
    if (answer.contains("error"))
        return { { "ok", false }, { "error", answer["error"] } };
    return answer["result"];
}

http::Response change(const Call& c, bool restore_path, bool preset_path)
{
    if (!system::is_admin())
        return send(200, ordered_json { { "ok", false }, { "error", "admin" } });
    std::string preset = c.text("preset");
    if (restore_path || preset == "default")
        return send(200, reply_of(nvidia::isolated("restore_all", ordered_json::object())));
    ordered_json changes = ordered_json::object();
    if (preset_path) {
        if (const auto* p = nvidia::preset(preset))
            for (const auto& [key, index] : p->set)
                changes[key] = index;
    } else if (const auto* given = c.object("changes")) {
        changes = *given;
    }
    return send(200, reply_of(nvidia::isolated("apply", { { "changes", changes }, { "exe", c.text("exe") } })));
}

std::string query_exe(const std::string& query)
{
    // The front-end sends the executable as the one query key "exe", percent-encoded.
    for (std::size_t at = 0; at <= query.size();) {
        auto end = query.find('&', at);
        std::string_view pair = std::string_view(query).substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (pair.starts_with("exe="))
            return url::percent_decode(pair.substr(4));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return "";
}

} // namespace

http::Response get_nvidia(const Call& c)
{
    auto answer = nvidia::isolated("status", { { "exe", query_exe(c.query) } });
    ordered_json reply = reply_of(answer);
    reply["presets"] = presets_json();
    reply["driver"] = driver_json();
    return send(200, reply);
}

http::Response post_nvidia_apply(const Call& c)
{
    return change(c, false, false);
}

http::Response post_nvidia_preset(const Call& c)
{
    return change(c, false, true);
}

http::Response post_nvidia_restore(const Call& c)
{
    return change(c, true, false);
}

http::Response post_nvidia_update_driver(const Call&)
{
    bool app = system::IS_WINDOWS() && nvidia::open_app(start_as_desktop_user);
    return send(200, ordered_json { { "ok", true }, { "app", app } });
}

} // namespace vorlix::server
