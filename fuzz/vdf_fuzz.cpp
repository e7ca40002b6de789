// libFuzzer target for the readers of Steam's .vdf/.acf text and of the registry values that
// name steam.exe: no crash, no hang, and the properties the library scan relies on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "core/games/steam_vdf.h"

using namespace vorlix::steam;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::array<std::string_view, 6> KEYS = { "appid", "name", "installdir", "SizeOnDisk", "path", "" };
    std::array<std::optional<std::string>, KEYS.size()> together;
    _kvs(text, KEYS, together);
    std::array<std::optional<std::string_view>, KEYS.size()> raw;
    _kv_spans(text, KEYS, raw);
    for (std::size_t k = 0; k < KEYS.size(); ++k) {
        // Undoing escapes only ever shortens a value taken from the text.
        auto v = _kv(text, KEYS[k]);
        if (v)
            CHECK(v->size() < text.size());
        // One pass for several keys finds what one pass per key finds.
        CHECK(together[k] == v);
        // The raw value is the text's own, and undoing its escapes gives the value.
        CHECK(raw[k].has_value() == v.has_value());
        if (raw[k]) {
            CHECK(raw[k]->data() >= text.data() && raw[k]->data() + raw[k]->size() <= text.data() + text.size());
            CHECK(_unescape(*raw[k]) == *v);
        }
        CHECK(_manifest_number(v) == _manifest_number(text, KEYS[k]));
    }
    for (const auto& path : _library_paths(text)) {
        CHECK(path.find('/') == std::string::npos);
        CHECK(path.find("\\\\", 2) == std::string::npos);
    }
    std::string root = _root_candidate(text);
    CHECK(root.size() <= text.size());
    return 0;
}
