#include "server/tweaks/startup_json.h"

namespace vorlix::server {

nlohmann::ordered_json startup_item_json(const startup::StartupItem& it)
{
    return nlohmann::ordered_json {
        { "id", it.id },
        { "src", it.src },
        { "name", it.name },
        { "cmd", it.cmd },
        { "path", it.path },
        { "enabled", it.enabled },
        { "admin", it.admin },
        { "target", it.target },
        { "company", it.company },
        { "desc", it.desc },
        { "exists", it.exists },
        { "label", it.label },
        { "kind", it.kind },
        { "impact", it.impact },
        { "impact_text", it.impact_text },
    };
}

} // namespace vorlix::server
