#include "core/online/ai.h"

#include "common/json_text.h"
#include "core/online/ai_text.h"
#include "core/online/hwid.h"
#include "core/online/service.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::ai {

Assistant::Assistant(online::Connection& online, hwid::Id& hwid)
    : m_online(online)
    , m_hwid(hwid)
{
}

Reply Assistant::chat(const std::vector<ordered_json>& messages, const std::string& context) const
{
    online::Client net = m_online.client();
    auto user = net.signed_in();
    if (!user)
        return std::unexpected(Refusal { "login", std::nullopt, nullptr });
    online::Backend backend = net.backend();
    std::string fn = backend.ai_function.empty() ? DEFAULT_FUNCTION : backend.ai_function;

    std::size_t from = messages.size() > MESSAGES ? messages.size() - MESSAGES : 0;
    ordered_json body {
        { "messages", ordered_json(std::vector<ordered_json>(messages.begin() + static_cast<std::ptrdiff_t>(from), messages.end())) },
        { "context", utf8::first_characters(context, CONTEXT_MAX) },
        { "hwid", m_hwid.get() },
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
        return std::unexpected(Refusal { "network", std::nullopt, nullptr });

    auto read = read_reply(reply->status, reply->body, fn);
    if (auto* refusal = std::get_if<Refusal>(&read))
        return std::unexpected(std::move(*refusal));
    return std::get<Answer>(std::move(read));
}

} // namespace vorlix::ai
