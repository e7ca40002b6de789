// libFuzzer target for the reader of the assistant function's reply: whatever the service
// sent with whatever status, the answer is a success or one of the known keywords, and an
// error status always carries its detail line.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "check.h"
#include "core/online/ai_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    int status = (data[0] << 8 | data[1]) % 600;
    std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
    auto reply = vorlix::ai::read_reply(status, body, "ai-chat");
    static const std::set<std::string> known { "login", "limit", "not_configured", "ai", "db", "bad_request",
        "not_deployed", "server", "network" };
    bool error_status = status < 200 || status >= 300;
    if (const auto* a = std::get_if<vorlix::ai::Refusal>(&reply)) {
        CHECK(known.count(a->error) == 1);
        CHECK(error_status == a->detail.has_value());
        if (a->detail)
            CHECK(a->detail->starts_with("HTTP " + std::to_string(status) + " · /ai-chat · "));
    } else {
        CHECK(!error_status);
    }
    return 0;
}
