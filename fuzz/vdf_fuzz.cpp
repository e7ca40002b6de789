// libFuzzer target for the readers of Steam's .vdf/.acf text and of the registry values that
// name steam.exe: no crash, no hang, and the properties the library scan relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/steam_vdf.h"

using namespace vorlix::steam;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view key : { "appid", "name", "installdir", "SizeOnDisk", "path", "" }) {
        // Undoing escapes only ever shortens a value taken from the text.
        if (auto v = _kv(text, key))
            CHECK(v->size() < text.size());
        (void)_manifest_number(text, key);
    }
    for (const auto& path : _library_paths(text)) {
        CHECK(path.find('/') == std::string::npos);
        CHECK(path.find("\\\\", 2) == std::string::npos);
    }
    std::string root = _root_candidate(text);
    CHECK(root.size() <= text.size());
    return 0;
}
