// Advice from the frame-rate estimates: the kind of a game, the frame rate it should reach
// on the user's monitor, the graphics preset that reaches it, and the three or four ready
// modes of one game (FPS first, balanced, quality, the pros' preset) with what each gives.
// Pure computation over constant tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bench/bench.h"
#include "core/games/pro_presets.h"

namespace vorlix::bench {

inline constexpr long long ESPORTS[] = { 578080, 2357570, 359550, 2807960, 1938090, 2507950, 440, 824270, 730, 1172470,
    2073850 };
inline constexpr long long MOBA[] = { 570, 1422450, 2767030 };

// "esports", "moba" or "normal" (also for a game without an appid).
std::string_view game_type(std::optional<long long> appid);

// Frame rate of a preset relative to "Высокие".
struct PresetFactor {
    std::string_view name;
    double factor;
};
inline constexpr PresetFactor PRESETS[] = { { "Ультра", 0.78 }, { "Высокие", 1.0 }, { "Средние", 1.35 }, { "Низкие", 1.8 } };

// The order of preference. The factors do not ascend: high with upscaling beats medium.
struct LadderRow {
    std::string_view preset;
    double factor;
    bool upscale;
};
inline constexpr LadderRow LADDER[] = { { "Ультра", 0.78, false }, { "Высокие", 1.0, false }, { "Высокие", 1.4, true },
    { "Средние", 1.35, false }, { "Средние", 1.85, true }, { "Низкие", 1.8, false }, { "Низкие", 2.4, true } };

// The advice shown with a recommendation, by kind.
std::span<const std::string_view> TIPS(std::string_view kind);
// The settings lists of the modes: "quality", "balance", "fps", "comp_fps", "comp_rec",
// "comp_quality"; empty for any other id.
std::span<const std::string_view> GEN(std::string_view id);

long long auto_target(std::optional<long long> appid, long long hz, double fps1080);

struct PresetFps {
    std::string preset;
    long long f1080 = 0, f1440 = 0;
};
struct Recommendation {
    std::string preset;
    long long fps = 0;
    long long target = 0;
    std::string res;     // "1440p" or "1080p"
    std::string upscale; // "DLSS «Качество»", "FSR «Качество»" or ""
    bool competitive = false;
    std::string kind;
    bool enough = false;
    std::vector<PresetFps> table; // one per PRESETS row
    std::vector<std::string> tips;
};
// `target` absent or 0: the automatic target.
Recommendation recommend(double fps1080, double fps1440, std::optional<long long> appid, const Display& monitor,
    std::string_view gpu_name, std::optional<long long> target = std::nullopt);

struct Mode {
    std::string id, title, icon; // icon: "star", "bolt", "scale" or "palette"
    long long fps = 0;
    std::string win; // the Windows profile it applies: "fps" or "balance"
    std::string desc;
    std::vector<std::string> settings;
    bool ok = false; // fps reaches the target
};
struct Modes {
    std::string kind;
    long long target = 0;
    std::vector<Mode> modes;
};
// `base_override` absent or 0: the estimate of the monitor's resolution.
Modes modes(double f1080, double f1440, std::optional<long long> appid, const Display& monitor, std::string_view gpu_name,
    const pro_presets::Preset* pro = nullptr, std::optional<double> base_override = std::nullopt);

} // namespace vorlix::bench
