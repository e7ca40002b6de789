#include "server/games/estimates_json.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace vorlix::server {

ordered_json fps_json(const std::optional<estimates::FpsEstimate>& e)
{
    if (!e)
        return nullptr;
    ordered_json out { { "1080", e->fps1080 }, { "1440", e->fps1440 },
        { "verdict", ordered_json::array({ e->verdict.first, e->verdict.second }) } };
    if (e->fixed)
        out["fixed"] = true;
    if (e->community)
        out["community"] = *e->community;
    return out;
}

} // namespace vorlix::server
