#include "server/base/request_body.h"

#include <nlohmann/json.hpp>

#include "common/json_text.h"
#include "platform/utf8.h"

namespace vorlix::server {

// Copying and printing a value recurse once per level, so a body of a million "[" (which even
// the routes without a token receive) would otherwise overflow a request thread's stack; no
// request of the front-end nests anywhere near the limit.
bool too_deep(std::string_view text, int limit)
{
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

nlohmann::ordered_json body_object(std::string_view body)
{
    // "{}" is what a POST without fields sends (the heartbeat every few seconds).
    if (body.empty() || body == "{}" || !utf8::valid(body) || too_deep(body))
        return nlohmann::ordered_json::object();
    auto parsed = json_text::parse(body);
    if (parsed.is_discarded() || !parsed.is_object())
        return nlohmann::ordered_json::object();
    return parsed;
}

} // namespace vorlix::server
