#include "core/ai.h"

#include <array>
#include <algorithm>

#include "common/json_text.h"
#include "core/hwid.h"
#include "core/online.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::ai {

namespace {

constexpr std::array KEYWORDS { "login", "limit", "not_configured", "ai", "db", "bad_request" };

ordered_json key_or_null(const ordered_json& o, const char* key)
{
    return o.is_object() && o.contains(key) ? o[key] : ordered_json(nullptr);
}

std::string first_text(const ordered_json& o, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        if (!o.contains(k))
            continue;
        const auto& v = o[k];
        std::string s = v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump();
        if (!s.empty())
            return s;
    }
    return "";
}

Answer network()
{
    Answer a;
    a.error = "network";
    return a;
}

} // namespace

Answer chat(const std::vector<ordered_json>& messages, const std::string& context)
{
    online::Client net = online::client();
    auto user = net.signed_in();
    if (!user) {
        Answer a;
        a.error = "login";
        return a;
    }
    online::Backend backend = net.backend();
    std::string fn = backend.ai_function.empty() ? DEFAULT_FUNCTION : backend.ai_function;

    std::size_t from = messages.size() > MESSAGES ? messages.size() - MESSAGES : 0;
    ordered_json body {
        { "messages", ordered_json(std::vector<ordered_json>(messages.begin() + static_cast<std::ptrdiff_t>(from), messages.end())) },
        { "context", online::cut(context, CONTEXT_MAX) },
        { "hwid", hwid::get() },
    };
    platform::HttpRequest request;
    request.method = "POST";
    request.url = backend.url + "/functions/v1/" + fn;
    request.headers = { { "apikey", backend.anon_key }, { "Authorization", online::bearer(user->access_token) },
        { "Content-Type", "application/json" } };
    request.body = json_text::dump(body);
    request.timeout_ms = 60'000;
    auto reply = net.send(std::move(request));
    if (!reply)
        return network();

    if (reply->status >= 200 && reply->status < 300) {
        ordered_json parsed = reply->body.empty() ? ordered_json::object() : json_text::parse(reply->body);
        if (parsed.is_discarded())
            return network();
        if (!parsed.is_object())
            parsed = ordered_json::object();
        Answer a;
        a.ok = true;
        a.text = parsed.contains("text") && parsed["text"].is_string() ? parsed["text"].get<std::string>() : "";
        a.left = key_or_null(parsed, "left");
        a.limit = key_or_null(parsed, "limit");
        return a;
    }

    std::string raw = reply->body.empty() ? "{}" : reply->body;
    ordered_json parsed = json_text::parse(raw);
    if (parsed.is_discarded() || !parsed.is_object())
        parsed = ordered_json::object();
    Answer a;
    std::string own = parsed.contains("error") && parsed["error"].is_string() ? parsed["error"].get<std::string>() : "";
    if (std::find(KEYWORDS.begin(), KEYWORDS.end(), own) != KEYWORDS.end())
        a.error = own;
    else
        a.error = reply->status == 404 ? "not_deployed" : "server";
    std::string detail = first_text(parsed, { "detail", "msg", "message" });
    if (detail.empty())
        detail = utf8::drop_invalid(std::string_view(raw).substr(0, 200));
    a.detail = "HTTP " + std::to_string(reply->status) + " · /" + fn + " · " + detail;
    a.limit = key_or_null(parsed, "limit");
    return a;
}

} // namespace vorlix::ai
