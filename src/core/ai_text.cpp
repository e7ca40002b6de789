#include "core/ai_text.h"

#include <algorithm>
#include <array>

#include "common/json_text.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::ai {

namespace {

constexpr std::array KEYWORDS { "login", "limit", "not_configured", "ai", "db", "bad_request" };

ordered_json reply_value(const ordered_json& o, const char* key)
{
    return o.contains(key) ? o[key] : ordered_json(nullptr);
}

std::string reply_text(const ordered_json& o, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        if (!o.contains(k))
            continue;
        const auto& v = o[k];
        std::string s = v.is_string() ? v.get<std::string>() : v.is_null() ? "" : json_text::dump(v);
        if (!s.empty())
            return s;
    }
    return "";
}

// A body that is not a JSON object counts as an empty object.
ordered_json reply_object(std::string_view text)
{
    ordered_json parsed = json_text::parse(text);
    return !parsed.is_discarded() && parsed.is_object() ? parsed : ordered_json::object();
}

} // namespace

std::variant<Answer, Refusal> read_reply(int status, std::string_view body, const std::string& fn)
{
    if (status >= 200 && status < 300) {
        if (!body.empty() && json_text::parse(body).is_discarded())
            return Refusal { "network", std::nullopt, nullptr };
        ordered_json parsed = reply_object(body.empty() ? std::string_view("{}") : body);
        Answer a;
        a.text = parsed.contains("text") && parsed["text"].is_string() ? parsed["text"].get<std::string>() : "";
        a.left = reply_value(parsed, "left");
        a.limit = reply_value(parsed, "limit");
        return a;
    }
    Refusal a;
    std::string_view raw = body.empty() ? std::string_view("{}") : body;
    ordered_json parsed = reply_object(raw);
    std::string own = parsed.contains("error") && parsed["error"].is_string() ? parsed["error"].get<std::string>() : "";
    if (std::find(KEYWORDS.begin(), KEYWORDS.end(), own) != KEYWORDS.end())
        a.error = own;
    else
        a.error = status == 404 ? "not_deployed" : "server";
    std::string detail = reply_text(parsed, { "detail", "msg", "message" });
    if (detail.empty())
        detail = utf8::drop_invalid(raw.substr(0, 200));
    a.detail = "HTTP " + std::to_string(status) + " · /" + fn + " · " + detail;
    a.limit = reply_value(parsed, "limit");
    return a;
}

} // namespace vorlix::ai
