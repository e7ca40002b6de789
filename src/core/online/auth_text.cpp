#include "core/online/auth_text.h"

#include <nlohmann/json.hpp>

#include "common/json_text.h"
#include "core/online/json_fields.h"
#include "platform/utf8.h"

namespace vorlix::auth {

namespace {

using namespace json_fields;
using nlohmann::ordered_json;

std::string escape_html(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#x27;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

TokenReply token_reply(std::string_view body)
{
    auto j = object_of(body);
    TokenReply r;
    r.access_token = text_at(j, "access_token");
    r.refresh_token = text_at(j, "refresh_token");
    if (auto& e = member(j, "expires_in"); e.is_number() && e.get<double>() > 0)
        r.expires_in = e.get<double>();
    if (auto& u = member(j, "user"); u.is_object())
        r.user = json_text::dump(u);
    return r;
}

User user_of(std::string_view user_json)
{
    auto j = object_of(user_json);
    const auto& meta = member(j, "user_metadata");
    User u;
    if (auto& id = member(j, "id"); id.is_string())
        u.id = id.get<std::string>();
    u.email = text_at(j, "email");
    u.provider = text_at(member(j, "app_metadata"), "provider");
    if (u.provider.empty())
        u.provider = "discord";
    std::string local = u.email.substr(0, u.email.find('@'));
    for (const auto& candidate : { text_at(member(meta, "custom_claims"), "global_name"), text_at(meta, "full_name"),
             text_at(meta, "name"), local }) {
        if (!candidate.empty()) {
            u.name = candidate;
            break;
        }
    }
    if (u.name.empty())
        u.name = "Игрок";
    if (u.provider == "discord") {
        u.username = text_at(meta, "name");
        if (u.username.size() >= 2 && u.username.ends_with("#0"))
            u.username.resize(u.username.size() - 2);
    }
    u.avatar = text_at(meta, "avatar_url");
    if (u.avatar.empty())
        u.avatar = text_at(meta, "picture");
    return u;
}

std::string session_text(const Session& s)
{
    ordered_json j;
    j["access_token"] = s.access_token;
    j["refresh_token"] = s.refresh_token;
    j["expires_at"] = s.expires_at;
    j["user"] = object_of(s.user);
    // ASCII only, so the file's bytes do not depend on any code page.
    return j.dump(-1, ' ', true, ordered_json::error_handler_t::replace);
}

std::optional<Session> parse_session(std::string_view text)
{
    auto j = json_text::parse(text);
    if (!j.is_object())
        return std::nullopt;
    Session s;
    s.access_token = text_at(j, "access_token");
    if (s.access_token.empty())
        return std::nullopt;
    s.refresh_token = text_at(j, "refresh_token");
    if (auto& e = member(j, "expires_at"); e.is_number())
        s.expires_at = e.get<double>();
    if (auto& u = member(j, "user"); u.is_object())
        s.user = json_text::dump(u);
    return s;
}

std::string _err_text(int status, std::string_view body)
{
    auto j = object_of(body);
    std::string code = first_text(j, { "error_code", "code", "error" });
    std::string message = first_text(j, { "msg", "error_description", "message" });
    std::string probe = utf8::ascii_lower(code + " " + message);
    struct Row {
        const char* a;
        const char* b;
        const char* text;
    };
    static const Row TABLE[] = {
        { "invalid_credentials", "invalid login", "Неверная почта или пароль" },
        { "email_not_confirmed", "not confirmed", "Почта не подтверждена — открой письмо и нажми ссылку" },
        { "user_already_exists", "already registered", "Такая почта уже зарегистрирована — просто войди" },
        { "weak_password", "password should", "Слишком простой пароль: минимум 8 символов" },
        { "over_email_send_rate_limit", "rate limit", "Слишком много попыток — подожди пару минут" },
        { "email_address_invalid", "invalid format", "Похоже, в почте опечатка" },
    };
    for (const auto& row : TABLE)
        if (probe.find(row.a) != std::string::npos || probe.find(row.b) != std::string::npos)
            return row.text;
    if (!message.empty())
        return message;
    return "Ошибка сервера " + std::to_string(status);
}

std::string rest_message(std::string_view body)
{
    return first_text(object_of(body), { "message" });
}

std::string CALLBACK_HTML(bool success, std::string_view error)
{
    std::string mark = success ? "✓" : "!";
    std::string heading = success ? "Вход выполнен!" : "Не получилось войти";
    std::string text = success ? "Возвращайся в Vorlix — эту вкладку можно закрыть."
                               : (error.empty() ? std::string("Попробуй ещё раз.") : escape_html(error));
    return "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Vorlix</title>\n<style>\n"
           "html, body { height: 100%; margin: 0; }\n"
           "body { background: #313338; color: #f2f3f5; font: 16px \"Segoe UI\", sans-serif; display: flex;"
           " align-items: center; justify-content: center; min-height: 100vh; text-align: center; }\n"
           ".mark { font-size: 48px; }\n"
           "p { color: #b5bac1; }\n"
           "</style>\n</head>\n<body>\n<div>\n<div class=\"mark\">"
        + mark + "</div>\n<h2>" + heading + "</h2>\n<p>" + text
        + "</p>\n</div>\n<script>setTimeout(function () { window.close(); }, 2500);</script>\n</body>\n</html>\n";
}

} // namespace vorlix::auth
