// libFuzzer target for the reader of Epic's LauncherInstalled.dat: no crash, and every game it
// lists has an app name and a location that is no Unreal Engine install.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/games/launcher_files.h"
#include "platform/utf8.h"

using namespace vorlix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& game : libraries::_launcher_list(text)) {
        CHECK(!game.app.empty() && !game.folder.empty());
        CHECK(utf8::lower(game.folder).find("unreal") == std::string::npos);
        CHECK(!game.size.has_value());
    }
    return 0;
}
