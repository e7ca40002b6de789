// The sign-in routes: the browser's return from Discord, the signed-in user, the e-mail
// sign-in, sign-up and reset, and sign-out.
#include "core/online/auth.h"
#include "core/online/leaderboard.h"
#include "platform/utf8.h"
#include "server/online/auth_json.h"
#include "server/base/json_values.h"
#include "server/base/query.h"
#include "server/online/routes.h"

using nlohmann::ordered_json;

namespace vorlix::server {

namespace {

constexpr std::size_t FIELD_LIMIT = 200;

ordered_json email_reply_json(const Status& s)
{
    return s ? ordered_json { { "ok", true } } : failed_json(s.error().message);
}

ordered_json email_reply_json(const Result<auth::SignUp>& s)
{
    if (!s)
        return failed_json(s.error().message);
    return { { "ok", true }, { "confirm", *s == auth::SignUp::ConfirmFirst } };
}

// The e-mail routes' common checks; nullopt when the address is usable.
std::optional<http::Response> refuse_email(const std::string& email)
{
    if (email.find('@') == std::string::npos)
        return send(200, failed_json("Введи почту"));
    return std::nullopt;
}

} // namespace

void after_sign_in(State& st)
{
    st.leaderboard.submit_async(std::nullopt, [&st] { return st.history.load(); });
}

http::Response get_auth_callback(const Call& c)
{
    bool ok = false;
    try {
        ok = c.st.auth.finish_login(query_value(c.query, "code"));
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok)
        after_sign_in(c.st);
    return send_bytes(200, auth::CALLBACK_HTML(ok, query_value(c.query, "error_description")), "text/html; charset=utf-8");
}

http::Response get_auth_me(const Call& c)
{
    ordered_json user;
    try {
        if (auto u = c.st.auth.me())
            user = user_json(*u);
    } catch (const std::exception&) {
        user = nullptr;
    }
    return send(200, ordered_json { { "configured", c.st.auth.config().has_value() }, { "user", user } });
}

http::Response post_auth_login(const Call& c)
{
    return send(200, ordered_json { { "ok", c.st.auth.start_login() } });
}

http::Response post_auth_email_login(const Call& c)
{
    auto email = utf8::first_characters(c.text("email"), FIELD_LIMIT);
    if (auto refused = refuse_email(email))
        return *refused;
    auto o = c.st.auth.email_login(email, utf8::first_characters(c.text("password"), FIELD_LIMIT));
    if (o)
        after_sign_in(c.st);
    return send(200, email_reply_json(o));
}

http::Response post_auth_email_signup(const Call& c)
{
    auto email = utf8::first_characters(c.text("email"), FIELD_LIMIT);
    if (auto refused = refuse_email(email))
        return *refused;
    return send(200, email_reply_json(c.st.auth.email_signup(email, utf8::first_characters(c.text("password"), FIELD_LIMIT))));
}

http::Response post_auth_email_reset(const Call& c)
{
    auto email = utf8::first_characters(c.text("email"), FIELD_LIMIT);
    if (auto refused = refuse_email(email))
        return *refused;
    return send(200, email_reply_json(c.st.auth.email_reset(email)));
}

http::Response post_auth_logout(const Call& c)
{
    c.st.auth.logout();
    return send(200, ordered_json { { "ok", true } });
}

} // namespace vorlix::server
