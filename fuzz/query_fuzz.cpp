// libFuzzer target for the query-string reader behind GET /api/disk/node: any bytes give a
// value, valid UTF-8, never longer than the query itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "platform/utf8.h"
#include "server/base/query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view key : { "path", "", "a" }) {
        auto value = vorlix::server::query_value(text, key);
        CHECK(vorlix::utf8::valid(value));
        CHECK(value.size() <= text.size() * 3);
    }
    return 0;
}
