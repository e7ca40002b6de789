// Sign-in and the backend client: PKCE, the session file and its refresh, the user, the
// e-mail routes' checks and the service's error texts, the REST request; against a local
// fake of the service.
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "api_support.h"
#include "common/url.h"
#include "core/online/auth.h"
#include "core/base/data_folder.h"
#include "fake_services.h"
#include "platform/measure.h"
#include "platform/utf8.h"
#include "server/base/query.h"
#include "server/base/state.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using vorlix::test::now;

namespace {

// Every name and picture field holds a different value, so a test can tell which one was chosen:
// "global_name" wins over the other names and "avatar_url" over "picture".
const char* DISCORD_USER = R"({"id": "u-1", "email": "gamer@example.org", "app_metadata": {"provider": "discord"},
  "user_metadata": {"name": "gamer#0", "full_name": "Gamer Full", "custom_claims": {"global_name": "Геймер"},
                    "avatar_url": "https://cdn.example/a.png", "picture": "https://cdn.example/p.png"}})";

// The service on 127.0.0.1 with the state's config.json pointing at it; starts signed out.
struct Backend {
    auth::Auth& auth;
    test::FakeServices services;
    test::TempDir dir;
    explicit Backend(server::State& st, bool configured = true)
        : auth(st.auth)
        , services(st.services)
    {
        test::write_file(dir.file("config.json"),
            ordered_json { { "supabase_url", configured ? services.base() + "//" : "" }, { "supabase_anon_key", "anon-key" } }.dump());
        auth.set_config_file(dir.file("config.json"));
        std::error_code ec;
        std::filesystem::remove(auth::SESSION_FILE(), ec);
    }
    ~Backend()
    {
        std::error_code ec;
        std::filesystem::remove(auth::SESSION_FILE(), ec);
        auth.set_config_file("");
    }
    // Token grants answer a session for `user` with expires_in 3600.
    void tokens(const std::string& access = "acc-new", const char* user = DISCORD_USER)
    {
        services.on("/auth/v1/token", [access, user](const http::Request&) {
            auto body = ordered_json { { "access_token", access }, { "refresh_token", "ref-new" }, { "expires_in", 3600 } };
            if (user)
                body["user"] = ordered_json::parse(user);
            return test::FakeServices::reply(200, body.dump());
        });
    }
    std::vector<http::Request> to(const std::string& prefix) const
    {
        std::vector<http::Request> out;
        for (const auto& r : services.requests())
            if (r.target.rfind(prefix, 0) == 0)
                out.push_back(r);
        return out;
    }
    static ordered_json body(const http::Request& r) { return ordered_json::parse(r.body); }
    static std::string header(const http::Request& r, const char* name)
    {
        auto h = r.header(name);
        return h ? *h : "";
    }
    void signed_in(double expires_in, const char* user = DISCORD_USER)
    {
        ordered_json s { { "access_token", "acc-old" }, { "refresh_token", "ref-old" }, { "expires_at", now() + expires_in },
            { "user", ordered_json::parse(user) } };
        std::filesystem::create_directories(system::APP_DIR());
        test::write_file(auth::SESSION_FILE(), s.dump());
    }
};

// Accepts the base64url alphabet without padding. An empty string passes as well, so callers check
// the length separately. The cast is needed because isalnum is undefined for negative char values.
bool url_safe(const std::string& s)
{
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

} // namespace

TEST(Auth, DiscordSignInSendsAChallengeOfTheVerifierAndOnlyTheNewestFinishes)
{
    test::FakePlatform fake;
    server::State st;
    Backend b(st);
    b.tokens();
    ASSERT_TRUE(b.auth.start_login());
    ASSERT_TRUE(b.auth.start_login()); // replaces the first verifier
    ASSERT_EQ(fake.opened.size(), 2u);
    const std::string& address = fake.opened[1];
    std::string prefix = b.services.base() + "/auth/v1/authorize?provider=discord&redirect_to="
        "http%3A%2F%2F127.0.0.1%3A47823%2Fauth%2Fcallback&scopes=identify&code_challenge=";
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
    std::string query = address.substr(address.find('?') + 1);
    EXPECT_TRUE(address.ends_with("&code_challenge_method=s256"));
    std::string challenge = server::query_value(query, "code_challenge");

    EXPECT_TRUE(b.auth.finish_login("the-code"));
    EXPECT_FALSE(b.auth.finish_login("the-code")) << "the verifier works once";
    auto calls = b.to("/auth/v1/token");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, "/auth/v1/token?grant_type=pkce");
    std::string verifier = Backend::body(calls[0])["code_verifier"].get<std::string>();
    EXPECT_EQ(Backend::body(calls[0])["auth_code"], "the-code");
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_TRUE(url_safe(verifier));
    auto digest = platform::sha256(verifier.data(), verifier.size());
    EXPECT_EQ(challenge, url::base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())));
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_TRUE(url_safe(challenge));
    EXPECT_NE(server::query_value(fake.opened[0].substr(fake.opened[0].find('?') + 1), "code_challenge"), challenge);

    auto s = b.auth.session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->access_token, "acc-new");
    EXPECT_NEAR(s->expires_at, now() + 3600, 5);
}

TEST(Auth, RefreshesWithinTwoMinutesOfExpiry)
{
    test::FakePlatform fake;
    server::State st;
    struct Case {
        double left;
        bool refreshed;
    } cases[] = { { 119, true }, { 121, false }, { -10, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        Backend b(st);
        b.tokens("acc-new", nullptr); // a refresh reply without user keeps the stored one
        b.signed_in(c.left);
        auto s = b.auth.session();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->access_token, c.refreshed ? "acc-new" : "acc-old");
        EXPECT_EQ(b.to("/auth/v1/token").size(), c.refreshed ? 1u : 0u);
        if (c.refreshed) {
            auto call = b.to("/auth/v1/token")[0];
            EXPECT_EQ(call.target, "/auth/v1/token?grant_type=refresh_token");
            EXPECT_EQ(Backend::body(call), (ordered_json { { "refresh_token", "ref-old" } }));
            EXPECT_EQ(Backend::header(call, "apikey"), "anon-key");
            auto again = b.auth.session(); // stored: no second refresh
            EXPECT_EQ(again->refresh_token, "ref-new");
            EXPECT_EQ(b.to("/auth/v1/token").size(), 1u);
            EXPECT_EQ(b.auth.me()->name, "Геймер");
        }
    }
}

TEST(Auth, AFailedRefreshKeepsALiveSessionAndHidesAnExpiredOne)
{
    test::FakePlatform fake;
    server::State st;
    Backend b(st);
    b.services.on("/auth/v1/token", [](const http::Request&) { return test::FakeServices::reply(400, R"({"error":"invalid_grant"})"); });
    b.signed_in(60);
    ASSERT_TRUE(b.auth.session());
    EXPECT_EQ(b.auth.session()->access_token, "acc-old");
    b.signed_in(-1);
    EXPECT_FALSE(b.auth.session());
    EXPECT_FALSE(b.auth.me());
    EXPECT_TRUE(std::filesystem::exists(auth::SESSION_FILE())) << "the next call tries again";
}

TEST(Auth, DamagedOrForeignSessionFileReadsAsSignedOut)
{
    test::FakePlatform fake;
    server::State st;
    Backend b(st);
    for (const char* bytes : { "", "\x01\x02garbage", "[1, 2]", R"({"refresh_token": "r"})" }) {
        SCOPED_TRACE(bytes);
        test::write_file(auth::SESSION_FILE(), bytes);
        EXPECT_FALSE(b.auth.session());
        EXPECT_EQ(test::api_json(st, "GET", "/api/auth/me")["user"], nullptr);
    }
    EXPECT_TRUE(b.services.targets().empty());
    // Each file that held bytes is kept aside, none overwritten by the next.
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(utf8::to_path(system::APP_DIR())))
        if (e.path().filename().string().starts_with("session.bin.damaged-")) {
            ++kept;
            std::filesystem::remove(e.path());
        }
    EXPECT_EQ(kept, 3);
}

TEST(Auth, UserOfDiscordAndEmailAccounts)
{
    // The username is "gamer#0" without its "#0" ending, while the shown name comes from
    // "global_name".
    auto d = auth::user_of(DISCORD_USER);
    EXPECT_EQ(d.id, "u-1");
    EXPECT_EQ(d.name, "Геймер");
    EXPECT_EQ(d.username, "gamer");
    EXPECT_EQ(d.avatar, "https://cdn.example/a.png");
    EXPECT_EQ(d.provider, "discord");

    // With no name in the metadata the part of the e-mail before the @ is shown, and "picture"
    // serves when "avatar_url" is missing.
    auto e = auth::user_of(R"({"id": "u-2", "email": "anna.k@mail.example", "app_metadata": {"provider": "email"},
        "user_metadata": {"picture": "https://cdn.example/p.png"}})");
    EXPECT_EQ(e.name, "anna.k");
    EXPECT_EQ(e.username, "");
    EXPECT_EQ(e.avatar, "https://cdn.example/p.png");
    EXPECT_EQ(e.provider, "email");

    // Text that cannot be parsed gives a user with defaults and no exception; the missing id is
    // what tells it from a real one.
    auto none = auth::user_of("not json");
    EXPECT_FALSE(none.id);
    EXPECT_EQ(none.name, "Игрок");
    EXPECT_EQ(none.provider, "discord");
    // Only a Discord account gets a username; the same "#0" form from another provider is ignored.
    EXPECT_EQ(auth::user_of(R"({"user_metadata": {"name": "x#0"}, "app_metadata": {"provider": "github"}})").username, "");
}

TEST(Auth, ErrorTextsOfTheService)
{
    // The service names its errors in several shapes: under "error_code", "code" or "error", or
    // only in the wording of a message. Known ones get a text of our own, an unknown one shows the
    // service's message, and a body without a message falls back to the status. One case has a
    // number under "code", which must not be read as a string.
    struct Case {
        int status;
        const char* body;
        const char* text;
    } cases[] = {
        { 400, R"({"error_code": "invalid_credentials", "msg": "whatever"})", "Неверная почта или пароль" },
        { 400, R"({"error": "invalid_grant", "error_description": "Invalid login credentials"})", "Неверная почта или пароль" },
        { 400, R"({"code": "email_not_confirmed"})", "Почта не подтверждена — открой письмо и нажми ссылку" },
        { 422, R"({"msg": "User already registered"})", "Такая почта уже зарегистрирована — просто войди" },
        { 422, R"({"error_code": "weak_password", "msg": "Password should be at least 8 characters"})",
            "Слишком простой пароль: минимум 8 символов" },
        { 429, R"({"error_code": "over_email_send_rate_limit"})", "Слишком много попыток — подожди пару минут" },
        { 400, R"({"message": "Unable to validate email address: invalid format"})", "Похоже, в почте опечатка" },
        { 400, R"({"code": 400, "msg": "Signups not allowed for this instance"})", "Signups not allowed for this instance" },
        { 500, "", "Ошибка сервера 500" },
        { 502, "<html>Bad gateway</html>", "Ошибка сервера 502" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(auth::_err_text(c.status, c.body), c.text);
    }
}

TEST(Auth, EmailRoutesCheckLocallyAndSignIn)
{
    test::FakePlatform fake;
    server::State st;
    Backend b(st);
    b.tokens("acc-mail", R"({"id": "u-3", "email": "pat@example.org", "app_metadata": {"provider": "email"}})");
    b.services.on("/auth/v1/signup", R"({"id": "u-4", "email": "new@example.org"})");
    b.services.on("/auth/v1/recover", "{}");

    EXPECT_EQ(test::post_json(st, "/api/auth/email_login", { { "email", "no-at-sign" }, { "password", "x" } }),
        (ordered_json { { "ok", false }, { "error", "Введи почту" } }));
    EXPECT_EQ(test::post_json(st, "/api/auth/email_signup", { { "email", "new@example.org" }, { "password", "1234567" } }),
        (ordered_json { { "ok", false }, { "error", "Пароль — минимум 8 символов" } }));
    EXPECT_TRUE(b.services.targets().empty());

    std::string long_password(250, 'p');
    EXPECT_EQ(test::post_json(st, "/api/auth/email_signup", { { "email", " new@example.org " }, { "password", long_password } }),
        (ordered_json { { "ok", true }, { "confirm", true } }));
    auto signup = b.to("/auth/v1/signup");
    ASSERT_EQ(signup.size(), 1u);
    EXPECT_EQ(signup[0].target, "/auth/v1/signup?redirect_to=https%3A//vorlix.app/confirmed");
    EXPECT_EQ(Backend::body(signup[0]), (ordered_json { { "email", "new@example.org" }, { "password", std::string(200, 'p') } }));
    EXPECT_FALSE(std::filesystem::exists(auth::SESSION_FILE())) << "an unconfirmed sign-up stores nothing";

    EXPECT_EQ(test::post_json(st, "/api/auth/email_reset", { { "email", "pat@example.org" } }), (ordered_json { { "ok", true } }));
    EXPECT_EQ(b.to("/auth/v1/recover")[0].target, "/auth/v1/recover?redirect_to=https%3A//vorlix.app/reset");

    EXPECT_EQ(test::post_json(st, "/api/auth/email_login", { { "email", "pat@example.org" }, { "password", " pw " } }),
        (ordered_json { { "ok", true } }));
    auto login = b.to("/auth/v1/token");
    EXPECT_EQ(login[0].target, "/auth/v1/token?grant_type=password");
    EXPECT_EQ(Backend::body(login[0])["password"], " pw ");
    EXPECT_EQ(Backend::header(login[0], "Content-Type"), "application/json");
    EXPECT_EQ(test::api_json(st, "GET", "/api/auth/me"),
        (ordered_json { { "configured", true },
            { "user", { { "id", "u-3" }, { "name", "pat" }, { "username", "" }, { "avatar", "" }, { "email", "pat@example.org" },
                          { "provider", "email" } } } }));

    EXPECT_EQ(test::post_json(st, "/api/auth/logout"), (ordered_json { { "ok", true } }));
    auto logout = b.to("/auth/v1/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(Backend::header(logout[0], "Authorization"), "Bearer acc-mail");
    EXPECT_FALSE(std::filesystem::exists(auth::SESSION_FILE()));
    EXPECT_EQ(test::api_json(st, "GET", "/api/auth/me")["user"], nullptr);
}

TEST(Auth, FailuresOfTheEmailCalls)
{
    test::FakePlatform fake;
    server::State st;
    {
        Backend b(st);
        b.services.on("/auth/v1/token", [](const http::Request&) {
            return test::FakeServices::reply(400, R"({"error_code": "invalid_credentials", "msg": "Invalid login credentials"})");
        });
        b.services.on("/auth/v1/signup", R"({"access_token": "", "user": {}})");
        EXPECT_EQ(test::post_json(st, "/api/auth/email_login", { { "email", "a@b" }, { "password", "x" } })["error"],
            "Неверная почта или пароль");
        b.services.on("/auth/v1/token", "{}");
        EXPECT_EQ(test::post_json(st, "/api/auth/email_login", { { "email", "a@b" }, { "password", "x" } })["error"],
            "Не получилось войти");
    }
    Backend unconfigured(st, false);
    EXPECT_EQ(test::post_json(st, "/api/auth/email_reset", { { "email", "a@b" } }),
        (ordered_json { { "ok", false }, { "error", "Нет связи с сервером" } }));
    EXPECT_EQ(test::post_json(st, "/api/auth/login"), (ordered_json { { "ok", false } }));
    EXPECT_EQ(test::api_json(st, "GET", "/api/auth/me"), (ordered_json { { "configured", false }, { "user", nullptr } }));
}

TEST(Auth, CallbackPage)
{
    test::FakePlatform fake;
    server::State st;
    Backend b(st);
    b.tokens();
    auto page = test::api(st, "GET", "/auth/callback?error_description=%3Cscript%3Ealert(1)%3C%2Fscript%3E+%26+more");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Не получилось войти"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more"), std::string::npos);
    EXPECT_EQ(page.body.find("<script>alert"), std::string::npos);
    bool html = false;
    for (const auto& h : page.headers)
        html |= h.name == "Content-Type" && h.value == "text/html; charset=utf-8";
    EXPECT_TRUE(html);
    EXPECT_NE(test::api(st, "GET", "/auth/callback?code=abc").body.find("Попробуй ещё раз."), std::string::npos)
        << "no sign-in was pending";

    ASSERT_TRUE(test::post_json(st, "/api/auth/login")["ok"]);
    auto done = test::api(st, "GET", "/auth/callback?code=abc").body;
    EXPECT_NE(done.find("Вход выполнен!"), std::string::npos);
    EXPECT_NE(done.find("2500"), std::string::npos);
    EXPECT_EQ(test::api_json(st, "GET", "/api/auth/me")["user"]["username"], "gamer");
}

TEST(Auth, SessionFileIsTheOwnersAlone)
{
    test::FakePlatform fake;
    server::State state;
    Backend b(state);
    b.tokens();
    ASSERT_TRUE(b.auth.start_login());
    ASSERT_TRUE(b.auth.finish_login("c"));
    struct stat st {};
    ASSERT_EQ(::stat(auth::SESSION_FILE().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    auto text = test::read_file(auth::SESSION_FILE());
    EXPECT_NE(text.find("\\u0413"), std::string::npos) << "non-ASCII escaped: " << text;
}

TEST(Auth, RestRequestHeadersRepliesAndErrors)
{
    test::FakePlatform fake;
    server::State st;
    Backend b(st);
    b.services.on("/rest/v1/leaderboard", [](const http::Request& r) {
        return r.method == "POST" ? test::FakeServices::reply(201, "") : test::FakeServices::reply(200, R"([{"gpu": 1}])");
    });
    auto rows = b.auth._req("leaderboard?select=gpu&limit=1");
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, ordered_json::parse(R"([{"gpu": 1}])"));
    ordered_json row { { "user_id", "u-1" } };
    auto written = b.auth._req("leaderboard?on_conflict=user_id", "POST", &row, "user-token", "resolution=merge-duplicates,return=minimal");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->is_null());
    auto calls = b.to("/rest/v1/");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].target, "/rest/v1/leaderboard?select=gpu&limit=1");
    EXPECT_EQ(Backend::header(calls[0], "Authorization"), "Bearer anon-key");
    EXPECT_EQ(Backend::header(calls[0], "apikey"), "anon-key");
    EXPECT_EQ(calls[0].header("Prefer"), nullptr);
    EXPECT_EQ(calls[1].method, "POST");
    EXPECT_EQ(Backend::header(calls[1], "Authorization"), "Bearer user-token");
    EXPECT_EQ(Backend::header(calls[1], "Prefer"), "resolution=merge-duplicates,return=minimal");
    EXPECT_EQ(Backend::header(calls[1], "Content-Type"), "application/json");
    EXPECT_EQ(Backend::body(calls[1]), row);

    struct Case {
        int status;
        const char* body;
        const char* text;
    } cases[] = {
        { 404, "", "Рейтинг ещё не включён на сервере" },
        { 400, R"({"message": "relation \"public.leaderboard\" does not exist"})", "Рейтинг ещё не включён на сервере" },
        { 400, R"({"message": "Could not find the table in the schema cache"})", "Рейтинг ещё не включён на сервере" },
        { 403, R"({"message": "new row violates row-level security policy"})", "Ошибка сервера 403: new row violates row-level security policy" },
        { 500, "oops", "Ошибка сервера 500" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        b.services.on("/rest/v1/t", [c](const http::Request&) { return test::FakeServices::reply(c.status, c.body); });
        auto r = b.auth._req("t");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.status);
        EXPECT_EQ(r.error().message, c.text);
    }
    Backend unconfigured(st, false);
    auto none = b.auth._req("t");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, 0);
    EXPECT_EQ(none.error().message, "Нет связи с сервером");
    EXPECT_TRUE(unconfigured.services.targets().empty()) << "nothing is sent without a configuration";
}
