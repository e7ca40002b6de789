// FIXME: interface stubs only; the bodies follow.
#include "core/cs2_video_text.h"

namespace vorlix::game_configs {

std::optional<VideoLine> _video_line(std::string_view) { return std::nullopt; }
std::map<std::string, std::string> _parse(std::string_view) { return {}; }
std::optional<std::string> rewrite_video(std::string_view, std::span<const VideoValue>) { return std::nullopt; }

} // namespace vorlix::game_configs
