// The Steam unit: finds Steam installations, their library folders and installed games
// (as GameEntry records), a game's candidate executables and its cached artwork; and the
// per-game Windows profile (GPU preference, fullscreen optimisations, CPU priority) with
// its three presets. It keeps no state of its own (the one cache of where Steam is lives in
// a `RootCache` its owner passes in) and only reads Steam's own files and keys.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/journal/journal.h"
#include "core/games/entry.h"
#include "core/games/steam_vdf.h"
#include "platform/error.h"

namespace vorlix::steam {

inline constexpr std::array<long long, 11> SKIP_APPIDS
    = { 1391110, 629520, 1366800, 993090, 431960, 4255580, 228980, 1628350, 250820, 1070560, 632810 };
inline constexpr std::array<std::string_view, 10> SKIP_WORDS = { "redistributable", "proton", "steamworks", "runtime",
    "dedicated server", "sdk", "wallpaper engine", "soundpad", "crosshair", "benchmark" };
inline constexpr std::array<std::string_view, 16> EXE_SKIP
    = { "unins", "crash", "report", "setup", "redist", "vcredist", "dxsetup", "launcher_helper", "easyanticheat", "battleye",
          "be_service", "cefprocess", "update", "install", "helper", "dotnet" };
// Image kind to file stem in Steam's library cache.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> IMG_FILES = { {
    { "cover", "library_600x900" },
    { "header", "header" },
    { "hero", "library_hero" },
    { "logo", "logo" },
} };
// Configuration: the host of Steam's public image CDN. Only this constant names it; tests
// never contact it.
inline constexpr std::string_view CDN_HOST = "shared.akamai.steamstatic.com";
// The CDN address template with the placeholders {appid} and {file}.
const std::string& CDN();

// Drive roots C:\ to Z:\ that exist, in letter order. Off Windows: empty.
std::vector<std::string> _drives();
// Steam installation folders: the registry's, then the usual places on every drive;
// normalised, each with a "steamapps" subfolder, no case-insensitive duplicates.
std::vector<std::string> steam_roots();
std::optional<std::string> steam_path();

// The root followed by the existing library folders its libraryfolders.vdf lists.
std::vector<std::string> libraries(const std::string& root);
// The libraries of every root, then the well-known library folders on every drive.
std::vector<std::string> all_libraries();

// Size in GiB from bytes, one decimal, ties to even.
double size_gb(long long bytes);
// The games of `libraries` in that order (the first library wins an appid), without the
// skipped apps, stable-sorted by lower-case name. A manifest whose "appid" or "SizeOnDisk" is
// present but no whole number is left out and reported; the others stay.
std::vector<GameEntry> installed_games_in(const std::vector<std::string>& libraries, const ScanReport& report = {});
// installed_games_in(all_libraries()).
std::vector<GameEntry> installed_games(const ScanReport& report = {});

// Whether an executable's file name marks an uninstaller, installer, crash reporter, updater
// or anti-cheat service (EXE_SKIP) rather than a game. Real names write the words with
// underscores, hyphens or blanks or without ("BEService_x64.exe", "vc_redist.x64.exe"), so
// both sides are compared without them, ignoring case.
bool is_helper_exe(std::string_view file_name);

// Up to `limit` candidate executables under `folder` (files down to four levels below it,
// no directory links followed), largest first, equal sizes by full path descending.
// Works on host paths too, so the walk is tested natively.
std::vector<std::string> find_exes(const std::string& folder, std::size_t limit = 8);

// steam_path(), looked up again at most once a minute. The library page asks for one picture
// per game card; looking for Steam (registry values, every drive letter, a mapped network
// drive that may stall) for each of them would be far too slow.
class RootCache {
public:
    std::optional<std::string> root();

private:
    struct Cached {
        std::optional<std::string> root;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex m_mutex;
    std::optional<Cached> m_cached;
};

// A cached image of the game in Steam's library cache (under `roots`' Steam folder), or nullopt.
std::optional<std::string> local_image(RootCache& roots, long long appid, std::string_view kind);
std::string cdn_image(long long appid, std::string_view kind);
// The same for an appid given as decimal text, which may lie beyond a 64-bit number.
std::string cdn_image(std::string_view appid, std::string_view kind);
// The content type the image route sends for a file.
std::string image_content_type(std::string_view path);

// ---- per-game Windows profile

inline constexpr std::string_view GPU_PREF = "Software\\Microsoft\\DirectX\\UserGpuPreferences";
inline constexpr std::string_view LAYERS = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
inline constexpr std::string_view IFEO = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options";
inline constexpr std::string_view FSO_OFF_FLAG = "~ DISABLEDXMAXIMIZEDWINDOWEDMODE";
inline constexpr std::string_view NOT_CONFIGURED = "не настроена";

struct Preset {
    std::string_view id;
    std::string_view title;
    int gpu = 0; // 2: the high-performance adapter, 1: the power-saving one
    bool fso_off = false;
    std::optional<std::uint32_t> priority; // the IFEO priority class; none: normal priority
    std::string_view desc;
};
inline constexpr std::array<Preset, 3> PRESETS = { {
    { "fps", "Максимум FPS", 2, true, 3, "Мощная видеокарта, высокий приоритет CPU, без оптимизации полноэкранного режима." },
    { "balance", "Баланс", 2, false, 6, "Мощная видеокарта, приоритет «выше среднего»." },
    { "quiet", "Тихо и холодно", 1, false, std::nullopt,
        "Энергосберегающий GPU (на ноутбуке — встройка), обычный приоритет. Меньше шума и нагрева." },
} };
const Preset* preset_by_id(std::string_view id);
// {id: {"title", "gpu", "fso_off", "priority", "desc"}} as the snapshot sends it.
nlohmann::ordered_json presets_json();
// The IFEO key that holds the priority of every executable with this file name.
std::string priority_key(std::string_view exe);

// Journals the three values (first states only), writes the preset and saves the journal.
// The fullscreen flag is added to or taken out of the layer value; other flags stay.
// An unknown id or a failed write stops it; the values already written stay and the
// journal is not saved. The caller holds the application lock.
Status apply_preset(const std::string& exe, std::string_view preset_id, system::Backup& journal);
// Deletes the GPU preference and the priority and takes our flag out of the layer value (the
// user's own flags stay), ignoring failures; the journal is left alone.
void reset_game(const std::string& exe);
// The title of the preset the registry shows (read from the GpuPreference field itself), or
// "не настроена".
std::string current_preset(const std::string& exe);

} // namespace vorlix::steam
