// The frame-rate estimate as the user sees it: the formula of the games database on the
// detected ratings scaled by the benchmark calibration, then the user's own correction for
// the game, else the community's. The caller reads the settings and the hardware once and
// hands them in as a Context; nothing here reads either.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

#include "core/games/entry.h"
#include "core/hardware/hardware.h"

namespace vorlix::estimates {

struct FpsEstimate {
    long long fps1080 = 0;
    long long fps1440 = 0;
    std::pair<std::string, std::string> verdict; // (label, colour)
    bool fixed = false; // the user's own correction applied
    std::optional<long long> community; // the community's applied: from this many reports
    bool operator==(const FpsEstimate&) const = default;
};

// The community's multiplier for a Steam game and how many reports it stands on; (nullopt, 0)
// without one. The community figures are the online services' (the caller's state holds them).
using CommunityFactor = std::function<std::pair<std::optional<double>, long long>(std::optional<long long> appid)>;

// What every estimate of one request shares: read once, not once per game.
struct Context {
    std::shared_ptr<const hardware::Hardware> hardware; // null before the hardware is known
    std::pair<double, double> scores { 100, 100 };
    std::pair<double, double> factors { 1, 1 }; // the settings' "calib" (gpu, cpu)
    std::map<std::string, double, std::less<>> fps_fix; // the settings' "fps_fix"
    CommunityFactor community; // unset: no community figures
    std::pair<std::optional<double>, long long> community_factor(std::optional<long long> appid) const
    {
        return community ? community(appid) : std::pair<std::optional<double>, long long> {};
    }
};
Context context(std::shared_ptr<const hardware::Hardware> hardware, std::pair<double, double> factors,
    std::map<std::string, double, std::less<>> fps_fix, CommunityFactor community = {});

// The correction key of a games-database row or an installed game: its non-zero appid as
// text, else its lower-case name.
std::string fix_key(const nlohmann::ordered_json& game);
std::string fix_key(const GameEntry& game);

// The games database's row an installed game is estimated by: by its Steam appid, else by
// its lower-case name; null when there is none. The estimate and the user's correction both
// go through it, so a correction is stored where the estimate looks.
const nlohmann::ordered_json* catalogue_row(const GameEntry& entry);

// The estimate of a GameInfo row (a database row or one made from the store's
// requirements); nullopt before the hardware is known and for a row without "base".
std::optional<FpsEstimate> estimate(const nlohmann::ordered_json& game, const Context& ctx);

// Where the user's measurement of an installed game is kept ("fps_fix" key) and which
// Steam game's community figure it continues from when the user has none of their own.
struct CorrectionKey {
    std::string key;
    std::optional<long long> community_appid;
};
CorrectionKey correction_key(const GameEntry& game);
// False for a measurement that says nothing: the frame rate or the shown estimate not above 0.
bool measurable(double measured, double shown);
// The multiplier to keep: the current one (`own`, the stored value under the key, when it is
// a non-zero number; else the community's, `community`; else 1) times measured / shown, within
// [0.3, 3], to three decimals.
double correction(std::optional<double> own, std::optional<double> community, double measured, double shown);

} // namespace vorlix::estimates
