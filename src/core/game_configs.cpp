// FIXME: interface stubs only; the bodies follow.
#include "core/game_configs.h"

namespace vorlix::game_configs {

const Cs2Mode& cs2_mode(std::string_view id)
{
    for (const auto& m : CS2_MODES)
        if (m.id == id)
            return m;
    return CS2_MODES[0];
}

std::array<VideoValue, CS2_KEYS> cs2_target(const Cs2Mode& mode)
{
    std::array<VideoValue, CS2_KEYS> out {};
    for (std::size_t i = 0; i < CS2_KEYS; ++i)
        out[i] = { CS2_PRO[i].key, mode.values[i] };
    return out;
}

std::optional<std::string> _steam_root() { return std::nullopt; }
std::optional<std::string> cs2_video_file() { return std::nullopt; }
bool cs2_running() { return false; }
double _fps_factor(double, double, double) { return 1.0; }
Result<Cs2Status> cs2_status(std::string_view) { return Cs2Status {}; }
Cs2Result cs2_apply(std::string_view) { return { false, 0, std::string(CS2_NOT_FOUND) }; }
Cs2Result cs2_restore() { return { false, 0, std::string(CS2_NO_BACKUP) }; }
std::vector<std::string> cs2_backups(const std::string&) { return {}; }

} // namespace vorlix::game_configs
