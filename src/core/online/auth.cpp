#include "core/online/auth.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/json_text.h"
#include "common/url.h"
#include "core/base/data_folder.h"
#include "core/base/elevation.h"
#include "core/online/json_fields.h"
#include "core/base/state_files.h"
#include "core/base/web.h"
#include "platform/measure.h"
#include "platform/platform.h"
#include "platform/protect.h"
#include "platform/random.h"
#include "platform/utf8.h"

namespace vorlix::auth {

namespace {

using namespace json_fields;
using nlohmann::ordered_json;

constexpr int AUTH_TIMEOUT_MS = 15'000;
constexpr int REST_TIMEOUT_MS = 12'000;
constexpr double REFRESH_WITHIN_S = 120;
constexpr const char* NO_CONNECTION = "Нет связи с сервером";

double now_s()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> read_bytes(const std::string& path)
{
    std::ifstream in(utf8::to_path(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string without_trailing_slashes(std::string s)
{
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

// The user's text for a failed call to the auth endpoints; `status` 0 is no connection.
std::string auth_failure_text(int status, std::string_view body)
{
    return status == 0 ? NO_CONNECTION : _err_text(status, body);
}

// The reply body of a request that the service answered with a success status. A failure
// carries `text` of its status and body (status 0 when no answer came) and the status.
Result<std::string> exchange(const web::Services& web, const platform::HttpRequest& r,
    std::string (*text)(int status, std::string_view body))
{
    auto reply = web.fetch(r);
    if (!reply)
        return fail(text(0, {}));
    if (reply->status < 200 || reply->status >= 300)
        return fail(text(reply->status, reply->body), reply->status);
    return std::move(reply->body);
}

std::string trimmed(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

Status _save(const Session& s)
{
    auto bytes = _dpapi(session_text(s), Dpapi::Protect);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::error_code ec;
    std::filesystem::create_directories(utf8::to_path(system::APP_DIR()), ec);
    return platform::write_private(SESSION_FILE(), *bytes);
}

std::optional<Session> _load()
{
    auto bytes = read_bytes(SESSION_FILE());
    if (!bytes)
        return std::nullopt;
    auto text = _dpapi(*bytes, Dpapi::Unprotect);
    std::optional<Session> s = text ? parse_session(*text) : std::nullopt;
    // A file this user cannot read back (damaged, or protected by another user or PC) reads as
    // signed out; it is kept aside rather than overwritten by the next sign-in.
    if (!s && !bytes->empty())
        (void)system::keep_aside(SESSION_FILE());
    return s;
}

// Stores the session of a token reply received now; false when it has no access token or
// the file could not be written.
bool store(const ordered_json& reply)
{
    auto t = token_reply(json_text::dump(reply));
    if (t.access_token.empty())
        return false;
    Session s { t.access_token, t.refresh_token, now_s() + t.expires_in, t.user.value_or("{}") };
    return _save(s).has_value();
}

std::string redirect_query(std::string_view page)
{
    return "redirect_to=" + web::encode(std::string(SITE) + std::string(page), "/");
}

} // namespace

std::string SESSION_FILE()
{
    return system::join(system::APP_DIR(), "session.bin");
}

Auth::Auth(const web::Services& web)
    : m_web(web)
{
}

Result<ordered_json> Auth::_post(std::string_view path, const ordered_json& body, std::string_view token) const
{
    auto cfg = config();
    if (!cfg)
        return fail(auth_failure_text(0, {}));
    platform::HttpRequest r;
    r.method = "POST";
    r.url = cfg->supabase_url + std::string(path);
    r.headers = { { "apikey", cfg->supabase_anon_key }, { "Content-Type", "application/json" } };
    if (!token.empty())
        r.headers.emplace_back("Authorization", "Bearer " + std::string(token));
    r.body = json_text::dump(body);
    r.timeout_ms = AUTH_TIMEOUT_MS;
    auto reply = exchange(m_web, r, auth_failure_text);
    if (!reply)
        return std::unexpected(reply.error());
    return object_of(*reply);
}

void Auth::set_config_file(std::string path)
{
    std::lock_guard lock(m_config_mutex);
    m_config_file = std::move(path);
}

Config Auth::config_raw() const
{
    std::string path;
    {
        std::lock_guard lock(m_config_mutex);
        path = m_config_file;
    }
    Config c;
    auto bytes = path.empty() ? std::nullopt : read_bytes(path);
    if (!bytes)
        return c;
    auto j = json_text::parse(*bytes);
    if (!j.is_object())
        return c;
    c.supabase_url = without_trailing_slashes(text_at(j, "supabase_url"));
    c.supabase_anon_key = text_at(j, "supabase_anon_key");
    c.ai_function = text_at(j, "ai_function");
    c.update_repo = text_at(j, "update_repo");
    c.update_manifest = text_at(j, "update_manifest");
    return c;
}

std::optional<Config> Auth::config() const
{
    auto c = config_raw();
    if (c.supabase_url.empty() || c.supabase_anon_key.empty())
        return std::nullopt;
    return c;
}

bool Auth::start_login()
{
    auto cfg = config();
    if (!cfg)
        return false;
    std::string verifier = url::base64url(platform::secure_random(48));
    auto digest = platform::sha256(verifier.data(), verifier.size());
    std::string challenge = url::base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    {
        std::lock_guard lock(m_pending_mutex);
        m_pending = verifier;
    }
    std::string address = cfg->supabase_url + "/auth/v1/authorize?provider=discord&redirect_to="
        + web::encode(REDIRECT) + "&scopes=identify&code_challenge=" + challenge + "&code_challenge_method=s256";
    if (system::IS_WINDOWS())
        platform::shell().open(address);
    return true;
}

bool Auth::finish_login(std::string_view code)
{
    std::optional<std::string> verifier;
    {
        std::lock_guard lock(m_pending_mutex);
        verifier.swap(m_pending);
    }
    if (!verifier || code.empty())
        return false;
    auto reply = _post("/auth/v1/token?grant_type=pkce", { { "auth_code", code }, { "code_verifier", *verifier } });
    return reply && store(*reply);
}

Status Auth::email_login(std::string_view email, std::string_view password) const
{
    auto reply = _post("/auth/v1/token?grant_type=password", { { "email", trimmed(email) }, { "password", password } });
    if (!reply)
        return std::unexpected(reply.error());
    if (!store(*reply))
        return fail("Не получилось войти");
    return {};
}

Result<SignUp> Auth::email_signup(std::string_view email, std::string_view password) const
{
    if (utf8::characters(password) < 8)
        return fail("Пароль — минимум 8 символов");
    auto reply = _post("/auth/v1/signup?" + redirect_query("/confirmed"),
        { { "email", trimmed(email) }, { "password", password } });
    if (!reply)
        return std::unexpected(reply.error());
    if (text_at(*reply, "access_token").empty())
        return SignUp::ConfirmFirst;
    if (!store(*reply))
        return fail("Не получилось войти");
    return SignUp::SignedIn;
}

Status Auth::email_reset(std::string_view email) const
{
    auto reply = _post("/auth/v1/recover?" + redirect_query("/reset"), { { "email", trimmed(email) } });
    if (!reply)
        return std::unexpected(reply.error());
    return {};
}

std::optional<Session> Auth::session()
{
    auto s = _load();
    if (!s || s->expires_at - now_s() >= REFRESH_WITHIN_S)
        return s;
    std::lock_guard lock(m_refresh_mutex);
    s = _load();
    if (!s || s->expires_at - now_s() >= REFRESH_WITHIN_S)
        return s;
    auto reply = _post("/auth/v1/token?grant_type=refresh_token", { { "refresh_token", s->refresh_token } });
    auto t = reply ? token_reply(json_text::dump(*reply)) : TokenReply {};
    if (t.access_token.empty()) {
        if (s->expires_at <= now_s())
            return std::nullopt;
        return s;
    }
    s->access_token = t.access_token;
    s->refresh_token = t.refresh_token;
    s->expires_at = now_s() + t.expires_in;
    if (t.user)
        s->user = *t.user;
    // A session that cannot be written is still good for this call; the next one tries again.
    (void)_save(*s);
    return s;
}

std::optional<User> Auth::me()
{
    auto s = session();
    if (!s)
        return std::nullopt;
    return user_of(s->user);
}

void Auth::logout() const
{
    if (auto s = _load())
        (void)_post("/auth/v1/logout", ordered_json::object(), s->access_token);
    std::error_code ec;
    std::filesystem::remove(utf8::to_path(SESSION_FILE()), ec);
}

Result<ordered_json> Auth::_req(std::string_view path, std::string_view method, const ordered_json* body,
    std::string_view token, std::string_view prefer) const
{
    auto cfg = config();
    if (!cfg)
        return fail(_err(0, {}));
    platform::HttpRequest r;
    r.method = std::string(method);
    r.url = cfg->supabase_url + "/rest/v1/" + std::string(path);
    r.headers = { { "apikey", cfg->supabase_anon_key },
        { "Authorization", "Bearer " + (token.empty() ? cfg->supabase_anon_key : std::string(token)) },
        { "Content-Type", "application/json" } };
    if (!prefer.empty())
        r.headers.emplace_back("Prefer", std::string(prefer));
    if (body)
        r.body = json_text::dump(*body);
    r.timeout_ms = REST_TIMEOUT_MS;
    auto reply = exchange(m_web, r, _err);
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->empty())
        return ordered_json();
    auto j = json_text::parse(*reply);
    if (j.is_discarded())
        return fail(_err(0, {}));
    return j;
}

std::string _err(int status, std::string_view body)
{
    if (status == 0)
        return NO_CONNECTION;
    std::string message = rest_message(body);
    if (status == 404 || message.find("does not exist") != std::string::npos
        || message.find("schema cache") != std::string::npos)
        return "Рейтинг ещё не включён на сервере";
    std::string text = "Ошибка сервера " + std::to_string(status);
    if (!message.empty())
        text += ": " + message;
    return text;
}

Result<std::string> _dpapi(std::string_view bytes, Dpapi direction)
{
    auto out = direction == Dpapi::Protect ? platform::protect(bytes) : platform::unprotect(bytes);
    if (!out)
        return fail("DPAPI");
    return *out;
}

} // namespace vorlix::auth
