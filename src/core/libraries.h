// Games installed through launchers other than Steam: Epic Games, GOG, Xbox and the GTA V
// role-play launchers, each found as GameEntry objects, plus the alias table that gives
// well-known games their proper name and Steam appid. The game loader calls `all_other`.
// No state is kept between calls; off Windows every source finds nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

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

// Replaces the entry's "name" and "appid" from the first alias among the keys of its name,
// the last segment of its folder and its id after the first colon. True when one matched.
bool resolve(nlohmann::ordered_json& entry);

// GiB with one decimal, halves to the even neighbour (bytes / 1073741824).
double _gib(std::uint64_t bytes);
// The measured size of a folder tree in GiB: directory links are not followed, what cannot
// be read is left out, a missing folder is 0.
double _size_gb(const std::string& folder);

// ---- Epic Games

// The existing manifest folders: the launcher's AppDataPath values, ProgramData, then
// EPIC_MANIFESTS; normalised, without duplicates. Off Windows: empty.
std::vector<std::string> _epic_dirs();
// "com.epicgames.launcher://apps/{id}?action=launch&silent=true", the id percent-encoded.
std::string _epic_launch(std::string_view ns, std::string_view cid, std::string_view app);

struct EpicGame {
    std::string app;
    std::string name;
    std::string folder;
    std::optional<std::uint64_t> size; // bytes; nullopt: measure the folder
    std::string ns;
    std::string cid;
    bool operator==(const EpicGame&) const = default;
};
using FolderTest = std::function<bool(const std::string& folder)>;
// The game one parsed manifest describes, or nullopt when the manifest is skipped (engine,
// plugin or asset items, UE_ apps, incomplete or missing installs). `is_folder` tells
// whether a folder exists.
std::optional<EpicGame> _epic_manifest(const nlohmann::ordered_json& manifest, const FolderTest& is_folder);

// Games from the manifests, then the launcher list, then the Epic Games folders of every
// drive; each app and each folder once. Throws std::filesystem::filesystem_error when a
// folder that exists cannot be listed.
nlohmann::ordered_json epic_games();

// ---- GOG

nlohmann::ordered_json gog_games();

// ---- Xbox

struct XboxConfig {
    std::string pkg; // Name of the first Identity element
    std::optional<std::string> display; // the first DefaultDisplayName
    bool operator==(const XboxConfig&) const = default;
};
// What MicrosoftGame.config text tells; nullopt without an identity name.
std::optional<XboxConfig> _xbox_config(std::string_view text);
// A PowerShell single-quoted literal of `text`: every quote character PowerShell ends such
// a literal with (' and U+2018 to U+201B) doubled.
std::string _ps_quote(std::string_view text);
// The one pipeline that asks for all packages' family names and application ids.
std::string _xbox_script(const std::vector<std::string>& names);
// Sets "launch_url" of each entry whose "pkg" has an answer with a PackageFamilyName.
void _xbox_match(nlohmann::ordered_json& entries, const nlohmann::ordered_json& answers);

// Games under {drive}XboxGames\*\Content, with one PowerShell query for their launch
// addresses. Throws std::filesystem::filesystem_error when XboxGames cannot be listed.
nlohmann::ordered_json xbox_games();

// ---- role-play launchers

struct UninstallEntry {
    std::string display_name;
    std::string display_icon;
    std::string install_location;
    bool operator==(const UninstallEntry&) const = default;
};
// Every subkey of the UNINSTALL keys with a non-empty DisplayName, in key order.
std::vector<UninstallEntry> _uninstall_entries();

nlohmann::ordered_json rp_games();

// Epic, GOG, Xbox and role-play games in that order, each passed through `resolve`; a source
// that fails contributes nothing. Not sorted.
nlohmann::ordered_json all_other();

} // namespace vorlix::libraries
