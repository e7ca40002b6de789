// libFuzzer target for the reader of Epic's .item manifests, on the JSON text as the scan
// reads it: no crash, and a listed game always has an app name that is no engine install.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "check.h"
#include "common/json_text.h"
#include "core/games/launcher_files.h"

using namespace vorlix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = json_text::parse(text);
    if (manifest.is_discarded())
        return 0;
    // Folders "exist" by a rule of the input itself, so both branches are reached.
    auto is_folder = [](const std::string& folder) { return folder.size() % 2 == 0; };
    if (auto game = libraries::_epic_manifest(manifest, is_folder)) {
        CHECK(!game->app.empty());
        CHECK(game->app.rfind("UE_", 0) != 0);
        CHECK(!game->name.empty());
        CHECK(game->folder.empty() || is_folder(game->folder));
    }
    return 0;
}
