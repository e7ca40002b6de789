// The readers of the other launchers' own files: Epic's item manifests and its launcher
// list (LauncherInstalled.dat), and the Xbox app's MicrosoftGame.config. They take outside
// text as it is and never throw, so they are fuzzed on their own (fuzz/); the libraries unit
// builds on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/games/entry.h"

namespace vorlix::libraries {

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
// The games of LauncherInstalled.dat text (folder sizes to be measured), without engine
// installs. An item that is no object or has a non-text AppName or InstallLocation is left
// out and counted in `malformed`, as is the whole text when it is no such list.
std::vector<EpicGame> _launcher_list(std::string_view text, std::size_t* malformed = nullptr);

struct XboxConfig {
    std::string pkg; // Name of the first Identity element
    std::optional<std::string> display; // the first DefaultDisplayName, unless a resource reference
    // The package's own pictures, relative to its Content folder ("" when it names none that
    // is a plain relative .png or .jpg): a square logo for the card, the splash for the page.
    std::string cover;
    std::string hero;
    bool operator==(const XboxConfig&) const = default;
};
// What MicrosoftGame.config text tells; nullopt without an identity name.
std::optional<XboxConfig> _xbox_config(std::string_view text);
// Sets the launch address of each Xbox entry whose package has an answer (the objects the
// package query printed) with a PackageFamilyName.
// A picture name from a package's config as segments under its folder, or nullopt when it
// could leave the folder or is no picture: absolute, a drive, empty segments or ones ending
// in a dot or blank (".." among them), control characters, or an extension other than .png,
// .jpg and .jpeg.
std::optional<std::vector<std::string>> _art_segments(std::string_view name);
void _xbox_match(std::vector<GameEntry>& entries, const nlohmann::ordered_json& answers);

} // namespace vorlix::libraries
