// How the online features (leaderboard, community reports, the assistant) reach the
// backend service and the signed-in user: through the sign-in unit, unless a test installs
// its own ways in their `Connection`, so these units are tested without a service or a
// session.
#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/online/auth.h"
#include "core/base/web.h"
#include "platform/error.h"
#include "platform/net.h"

namespace vorlix::online {

// The signed-in user as the online features need them.
struct Signed {
    std::string access_token;
    std::optional<std::string> user_id;  // the service's user id; absent when it has none
    std::string name;                    // never empty ("Игрок" when the service has none)
    std::string avatar;                  // "" when none
};

// The backend's address and keys from config.json; `url` is empty when not configured.
struct Backend {
    std::string url;       // without trailing slashes
    std::string anon_key;
    std::string ai_function;
};

// One call to the service's tables.
struct Rest {
    std::string path;  // relative to the REST root, with its query
    std::string method = "GET";
    std::optional<nlohmann::ordered_json> body;
    std::optional<std::string> token;   // the user's access token; absent = anonymous
    std::optional<std::string> prefer;  // the Prefer header
};

// A read; anonymous unless a token is given.
Rest get(std::string path, std::optional<std::string> token = std::nullopt);
// An upsert in the user's name: POST with Prefer "resolution=merge-duplicates,return=minimal".
Rest upsert(std::string path, nlohmann::ordered_json row, std::string token);

struct Client {
    // The current session and its user; nullopt when nobody is signed in.
    std::function<std::optional<Signed>()> signed_in;
    // The parsed reply (null for an empty one); an error status or no answer is a failure
    // whose message is the user's text and whose code is the status (0 for no answer).
    std::function<Result<nlohmann::ordered_json>(const Rest&)> rest;
    std::function<Backend()> backend;
    // One outbound request (the assistant's function call).
    std::function<Result<platform::HttpReply>(platform::HttpRequest)> send;
};

// The sign-in unit's ways: `auth`'s session, user and `_req`, and `web`'s fetch.
// Both must outlive the Client.
Client real_client(auth::Auth& auth, const web::Services& web);

// The ways the online units use, shared by them and replaced whole. The state holds the
// program's one; the units keep a reference and take a copy of the ways for each call.
class Connection {
public:
    // `real`: the ways in use until `install`, and the fallback of what it leaves unset.
    explicit Connection(Client real = {});
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The ways in use: the real ones, or what a test installed.
    Client client() const;
    // Installs `c`; its unset members, and an empty Client as a whole, are the real ones.
    void install(Client c);

private:
    const Client m_real;
    mutable std::mutex m_mutex;
    Client m_client;
};

// "Bearer " + token.
std::string bearer(const std::string& token);
// The current UTC time as 2025-03-01T18:04:59Z.
std::string utc_now();

} // namespace vorlix::online
