// libFuzzer target for the readers of the backend's sign-in replies: token replies, the user
// object, the stored session, the error bodies, and the callback page's escaping.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "core/online/auth_text.h"

using namespace vorlix::auth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto t = token_reply(text);
    CHECK(t.expires_in > 0);
    auto u = user_of(text);
    CHECK(!u.name.empty() && !u.provider.empty());
    CHECK(u.provider == "discord" || u.username.empty());
    if (auto s = parse_session(text)) {
        CHECK(!s->access_token.empty());
        auto again = parse_session(session_text(*s));
        CHECK(again && again->access_token == s->access_token && again->user == s->user);
        for (unsigned char c : session_text(*s))
            CHECK(c < 0x80);
    }
    CHECK(!_err_text(500, text).empty());
    (void)rest_message(text);
    auto page = CALLBACK_HTML(false, text);
    CHECK(page.find("<script>") == page.rfind("<script>"));
    return 0;
}
