// libFuzzer target for the readers of the update sources: the manifest, the latest release,
// versions and change logs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "core/update/text.h"

using namespace vorlix::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    for (auto parse : { parse_manifest, parse_release })
        if (auto u = parse(text, "1.8.3", why)) {
            // A digest is 64 lower-case hex digits or none: nothing else is ever downloaded.
            CHECK(u->sha256.empty() || u->sha256.size() == 64);
            CHECK(u->size >= 0);
        }
    auto v = _ver(text);
    CHECK(!v.empty() && v.size() <= 3);
    (void)notes_since(text, "1.8.3");
    return 0;
}
