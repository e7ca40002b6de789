#include "core/online/ai_text.h"

#include <algorithm>
#include <array>

#include "common/json_text.h"
#include "core/online/json_fields.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::ai {

namespace {

using namespace json_fields;

constexpr std::array KEYWORDS { "login", "limit", "not_configured", "ai", "db", "bad_request" };

} // namespace

std::variant<Answer, Refusal> read_reply(int status, std::string_view body, const std::string& fn)
{
    if (status >= 200 && status < 300) {
        if (!body.empty() && json_text::parse(body).is_discarded())
            return Refusal { "network", std::nullopt, nullptr };
        ordered_json parsed = object_of(body);
        return Answer { text_at(parsed, "text"), member(parsed, "left"), member(parsed, "limit") };
    }
    Refusal a;
    std::string_view raw = body.empty() ? std::string_view("{}") : body;
    ordered_json parsed = object_of(raw);
    std::string own = text_at(parsed, "error");
    if (std::find(KEYWORDS.begin(), KEYWORDS.end(), own) != KEYWORDS.end())
        a.error = own;
    else
        a.error = status == 404 ? "not_deployed" : "server";
    std::string detail = first_text(parsed, { "detail", "msg", "message" });
    if (detail.empty())
        detail = utf8::drop_invalid(raw.substr(0, 200));
    a.detail = "HTTP " + std::to_string(status) + " · /" + fn + " · " + detail;
    a.limit = member(parsed, "limit");
    return a;
}

} // namespace vorlix::ai
