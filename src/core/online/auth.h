// The program's way to the backend service: its address and public key from config.json,
// sign-in (Discord through the service's PKCE flow in the user's own browser, or e-mail and
// password), the session kept in session.bin under the user's data protection and refreshed
// before it runs out, sign-out, and the REST request `_req` through which the leaderboard and
// the community figures reach the service's tables. Other units ask `session` and `me`.
// Every call may be made from any thread at any time.
#pragma once

#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/online/auth_text.h"
#include "core/base/web.h"
#include "platform/error.h"

namespace vorlix::auth {

// The local server's fixed port and the sign-in callback on it.
inline constexpr int PORT = 47823;
inline constexpr std::string_view REDIRECT = "http://127.0.0.1:47823/auth/callback";
// The product web site: its /confirmed page follows a new account's confirmation, its /reset
// page sets a new password.
inline constexpr std::string_view SITE = "https://vorlix.app";

// session.bin in the data folder.
std::string SESSION_FILE();

// config.json's keys of the online services; "" for a key that is absent or no text.
struct Config {
    std::string supabase_url;       // the service's base address, trailing slashes removed
    std::string supabase_anon_key;  // the service's public anon key
    std::string ai_function;        // the assistant's function name
    std::string update_repo;
    std::string update_manifest;
};

// What a sign-up that the service accepted led to.
enum class SignUp {
    SignedIn,      // the account exists and its session is stored
    ConfirmFirst,  // the address must be confirmed first; nothing is stored
};

// The sign-in state of the program: where config.json lies, the Discord sign-in under way
// and the lock that makes refreshes take turns. The state holds the program's one; its
// requests go out through `web`, which must outlive it.
class Auth {
public:
    explicit Auth(const web::Services& web);
    Auth(const Auth&) = delete;
    Auth& operator=(const Auth&) = delete;

    // Where config.json lies (BASE\config.json); set once at start, before any route runs.
    void set_config_file(std::string path);

    // config.json read anew (nothing is cached); all keys "" when the file is missing or no JSON.
    Config config_raw() const;
    // The same, but nullopt unless both the address and the anon key are non-empty.
    std::optional<Config> config() const;

    // Discord sign-in: a new PKCE verifier replaces any pending one, and the user's browser is
    // sent to the service's authorize page. False only when the backend is not configured.
    bool start_login();
    // The callback's half: takes the pending verifier out (it works once) and trades `code` for
    // a session, which is stored. True when a session was stored.
    bool finish_login(std::string_view code);

    // The e-mail routes' calls; a failure's message is the user's text.
    Status email_login(std::string_view email, std::string_view password) const;
    Result<SignUp> email_signup(std::string_view email, std::string_view password) const;
    Status email_reset(std::string_view email) const;

    // The current session, refreshed when fewer than 120 seconds are left; nullopt when nobody
    // is signed in, the file cannot be read, or it has run out and the refresh failed.
    std::optional<Session> session();
    // The signed-in user; nullopt when `session` is.
    std::optional<User> me();
    // Tells the service (ignoring any failure) and deletes session.bin.
    void logout() const;

    // One REST call: "supabase_url" + "/rest/v1/" + `path` (with its query). Sends apikey,
    // Authorization "Bearer " + `token` (the anon key when `token` is empty), Content-Type JSON,
    // Prefer when `prefer` is given, and `body` as JSON when given; 12 s limit. The parsed
    // reply, or null for an empty body. A failure's message is the user's text (`_err`), its
    // code the service's error status (0 for no connection, a time-out, no configuration or a
    // reply that is no JSON).
    Result<nlohmann::ordered_json> _req(std::string_view path, std::string_view method = "GET",
        const nlohmann::ordered_json* body = nullptr, std::string_view token = {}, std::string_view prefer = {}) const;

private:
    // One call to the auth endpoints. The reply as an object ({} when it is empty or no
    // object), or the failure with the user's text (`_err_text`) and the service's status (0
    // when none).
    Result<nlohmann::ordered_json> _post(std::string_view path, const nlohmann::ordered_json& body,
        std::string_view token = {}) const;

    const web::Services& m_web;
    mutable std::mutex m_config_mutex;
    std::string m_config_file;
    // The verifier of the Discord sign-in under way; taken once by the callback.
    std::mutex m_pending_mutex;
    std::optional<std::string> m_pending;
    // Refresh tokens are single-use at the service: two threads refreshing the same session at
    // once would have the second one refused. Refreshes therefore take turns, and each looks at
    // the file again first (the previous turn may have refreshed it already).
    std::mutex m_refresh_mutex;
};

// The user's text for a REST call that failed with the service's error `status` and reply
// `body`; `status` 0 is no connection.
std::string _err(int status, std::string_view body);

// Protects (or unprotects) bytes for the current Windows user; off Windows they come back
// unchanged. A failure is the Error "DPAPI".
enum class Dpapi { Protect, Unprotect };
Result<std::string> _dpapi(std::string_view bytes, Dpapi direction);

} // namespace vorlix::auth
