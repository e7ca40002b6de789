// What the backend service's sign-in endpoints send, read into the auth unit's records: the
// token replies, the user object, the stored session file and the failure bodies. Pure text
// work on outside input, fuzzed (fuzz/auth_text_fuzz.cpp); the requests are in core/online/auth.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlix::auth {

// The signed-in session, the only content of session.bin.
struct Session {
    std::string access_token;   // bearer token for the user's calls
    std::string refresh_token;  // for the refresh call
    double expires_at = 0;      // Unix seconds (with fraction) when access_token runs out
    std::string user = "{}";    // the service's user object as received, JSON text
};

// The signed-in user as the program shows it, built from the service's user object.
struct User {
    std::optional<std::string> id;  // nullopt when the object has none
    std::string name;               // never empty ("Игрок" at worst)
    std::string username;           // Discord only: the name without a trailing "#0"
    std::string avatar;             // picture address, or ""
    std::string email;              // or ""
    std::string provider;           // "discord" when the object does not say
};

// A token reply (pkce, password, refresh_token grants, or a sign-up that signs in at once).
struct TokenReply {
    std::string access_token;       // "" when the reply has none
    std::string refresh_token;
    double expires_in = 3600;       // seconds; 3600 when absent
    std::optional<std::string> user; // the user object's JSON text, when the reply has one
};

// A reply body read as a token reply; a body that is no JSON object reads as an empty reply.
TokenReply token_reply(std::string_view body);

// The user of the service's user object (JSON text; anything else counts as {}).
User user_of(std::string_view user_json);

// session.bin's JSON text, characters outside ASCII escaped.
std::string session_text(const Session& session);
// The session in session.bin's text; nullopt when it is no session (no JSON object, or no
// access token).
std::optional<Session> parse_session(std::string_view text);

// The user's text for an auth call that the service answered with an error `status` and
// `body`: the known codes and messages in Russian, else the service's message, else
// "Ошибка сервера {status}".
std::string _err_text(int status, std::string_view body);

// The "message" of a REST error body; "" when there is none.
std::string rest_message(std::string_view body);

// The callback page shown in the browser at the end of a Discord sign-in: the success form,
// or the failure form with `error` (HTML-escaped here; "" gives the default advice).
std::string CALLBACK_HTML(bool success, std::string_view error);

} // namespace vorlix::auth
