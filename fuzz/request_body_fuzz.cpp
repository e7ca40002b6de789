// libFuzzer target for the reader of POST bodies, which even the routes without a token
// receive: always an object, never a failure, and printable into a reply.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "check.h"
#include "common/json_text.h"
#include "server/base/request_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto body = vorlix::server::body_object(text);
    CHECK(body.is_object());
    if (!body.empty())
        CHECK(!vorlix::server::too_deep(text));
    (void)vorlix::json_text::dump(body);
    return 0;
}
