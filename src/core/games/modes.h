// The recommendations and game modes of the installed games: the rules of mode_rules.h over
// the estimates the user sees, the store estimates, the pro presets, the monitor and, for
// Counter-Strike 2 and GTA V, what their own config files say. The caller hands in the
// estimate context, the monitor and the store's estimates; nothing here reads the settings.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/journal/journal.h"
#include "core/games/mode_rules.h"
#include "core/games/estimates.h"
#include "core/games/entry.h"
#include "core/games/gta_config.h"
#include "core/games/pro_presets.h"

namespace vorlix::game_modes {

inline constexpr std::string_view NOT_FOUND = "Игра не найдена";
inline constexpr std::string_view NO_ESTIMATE = "Нет оценки FPS для этой игры";

// GTA V by the role-play launchers' mark or by either Steam appid.
bool is_gta(const GameEntry& game);
// The main adapter's video memory; 8 GB when detection gave none (or before it).
double vram_gb(const std::shared_ptr<const hardware::Hardware>& hardware);

// The frame rates at 1080p and 1440p an estimate gives.
struct Fps {
    double fps1080 = 0;
    double fps1440 = 0;
};

// The frame rates of the store estimate kept for a Steam appid; nullopt when none is.
using CachedFps = std::function<std::optional<Fps>(long long appid)>;

struct Recommended {
    std::string id;
    std::string name;
    std::optional<long long> appid;
    GameSource source = GameSource::Steam;
    bench::Recommendation recommendation;
    // The pros' preset for the game and what it gives; null for none.
    const pro_presets::Preset* pro = nullptr;
    long long pro_fps1080 = 0;
    long long pro_fps1440 = 0;
};
// One per game with an estimate, in list order: the database's on `ctx`, else the store's
// kept one (a game with a database row but no estimate is left out). `target` absent or 0:
// each game's own.
std::vector<Recommended> recommendations(const std::vector<GameEntry>& games, const estimates::Context& ctx,
    const CachedFps& cached, const bench::Display& monitor, std::optional<long long> target);

// Where the modes of a game take their frame rates from.
struct FpsBase {
    std::optional<Fps> fps; // none: no estimate
    std::optional<std::string> source; // "db", or the store's ("rec", "min")
};
// The store's estimate of a Steam appid, asked for (and kept) by the caller.
using StoreFps = std::function<FpsBase(long long appid)>;
// The database's estimate on `ctx` with "db", else the store's for the game's appid.
FpsBase fps_base(const GameEntry& game, const estimates::Context& ctx, const StoreFps& store);

struct GameModes {
    bench::Modes modes;
    std::string res; // "1920×1080", or CS2's own resolution and aspect from its config
    long long hz = 0;
    std::optional<std::string> source;
    std::optional<double> fix; // the user's own correction
    long long community = 0; // reports behind the community's factor; 0 with the user's own
    bool cs2 = false;
    bool cs2_running = false;
    bool gta = false;
    bool gta_running = false;
    std::vector<std::string> gta_files;
    bool gta_backup = false;
    // Each GTA V settings file against the balance preset; none for other games.
    std::optional<gta_config::GtaStatus> gta_status;
};
// The modes of a game from the frame rates it is estimated at; reads the CS2 and GTA V
// config files for those games.
GameModes game_modes(const GameEntry& game, Fps fps, std::optional<std::string> source, const bench::Display& monitor,
    const estimates::Context& ctx);

struct Applied {
    std::vector<std::string> done;
    std::vector<std::string> errors;
    bool ok() const { return !done.empty() && errors.empty(); }
};
// Applies a mode: with `exe` the Windows profile ("fps" or "balance" by `win`, under the
// application lock, through the journal), then CS2's or GTA V's graphics settings. A step
// that fails is in `errors`; the ones before it stay applied and the next still run.
Applied apply(const GameEntry& game, const std::string& mode, const std::string& win, const std::string& exe, double vram_gb,
    std::mutex& app_lock, system::Backup& backup);

} // namespace vorlix::game_modes
