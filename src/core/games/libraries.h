// Games installed through launchers other than Steam: Epic Games, GOG, Xbox and the GTA V
// role-play launchers, each found as GameEntry records, plus the alias table that gives
// well-known games their proper name and Steam appid. The game loader calls `all_other`.
// No state is kept between calls; off Windows every source finds nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "core/games/launcher_files.h"

namespace vorlix::libraries {

inline constexpr const char* EPIC_MANIFESTS = "C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests";
inline constexpr const char* GOG_KEY = "SOFTWARE\\WOW6432Node\\GOG.com\\Games"; // under HKLM

struct RegKey {
    platform::Hive hive;
    std::string_view path;
};
// The uninstall keys, in the order they are read.
std::span<const RegKey> UNINSTALL();

struct Alias {
    std::string_view key;
    std::string_view name;
    std::optional<std::int64_t> appid; // nullopt: the game has no Steam appid (Fortnite)
};
// The 29 aliases in table order.
std::span<const Alias> ALIASES();

struct RpProject {
    std::string_view id;
    std::string_view title;
    std::vector<std::string_view> patterns; // any of them, searched in uninstall display names ignoring case
    std::vector<std::string_view> known; // executables to try first, %VARIABLES% unexpanded
};
// The role-play launchers in the order they are looked for.
std::span<const RpProject> RP_PROJECTS();

// Lower case with everything but a-z and 0-9 removed; "" for nullopt.
std::string _key(std::optional<std::string_view> text);

// Replaces the entry's name and appid from the first alias among the keys of its name,
// the last segment of its folder and its id after the first colon. True when one matched.
bool resolve(GameEntry& entry);

// The measured size of a folder tree in GiB: directory links are not followed, what cannot
// be read is left out, a missing folder is 0.
double _size_gb(const std::string& folder);

// ---- Epic Games

// The existing manifest folders: the launcher's AppDataPath values, ProgramData, then
// EPIC_MANIFESTS; normalised, without duplicates. Off Windows: empty.
std::vector<std::string> _epic_dirs();
// "com.epicgames.launcher://apps/{id}?action=launch&silent=true", the id percent-encoded.
std::string _epic_launch(std::string_view ns, std::string_view cid, std::string_view app);

// Games from the manifests, then the launcher list, then the Epic Games folders of every
// drive; each app and each folder once. A folder that cannot be listed contributes nothing; a
// manifest that cannot be read and malformed launcher-list items are skipped and reported.
std::vector<GameEntry> epic_games(const ScanReport& report = {});

// ---- GOG

std::vector<GameEntry> gog_games();

// ---- Xbox

// A PowerShell single-quoted literal of `text`: every quote character PowerShell ends such
// a literal with (' and U+2018 to U+201B) doubled.
std::string _ps_quote(std::string_view text);
// The one pipeline that asks for all packages' family names and application ids.
std::string _xbox_script(const std::vector<std::string>& names);

// Games under {drive}XboxGames\*\Content, with one PowerShell query for their launch
// addresses. An XboxGames folder that cannot be listed contributes nothing.
std::vector<GameEntry> xbox_games();

enum class ArtKind { Cover, Hero };
// The file of the picture an Xbox game's package ships for `kind`, or nullopt: only the name
// its config gave, under the game's folder, never through a link. A name without a file of
// its own falls back to its scaled variants ("Logo.scale-200.png"), largest first, which is
// how packages usually lay them out.
std::optional<std::string> xbox_art(const GameEntry& game, ArtKind kind);

// ---- role-play launchers

struct UninstallEntry {
    std::string display_name;
    std::string display_icon;
    std::string install_location;
    bool operator==(const UninstallEntry&) const = default;
};
// Every subkey of the UNINSTALL keys with a non-empty DisplayName, in key order.
std::vector<UninstallEntry> _uninstall_entries();

std::vector<GameEntry> rp_games();

// Epic, GOG, Xbox and role-play games in that order, each passed through `resolve`; a source
// that fails contributes nothing. Not sorted.
std::vector<GameEntry> all_other(const ScanReport& report = {});

} // namespace vorlix::libraries
