// The online services' routes (news, the leaderboard, the assistant, sign-in);
// server/routes.cpp puts them in the tables at their place in the matching order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/base/call.h"

namespace vorlix::server {

http::Response get_news(const Call& c);
http::Response post_open_news(const Call& c);
// The leaderboard and the AI assistant.
http::Response get_leaderboard(const Call& c);
http::Response post_leaderboard_submit(const Call& c);
http::Response post_ai_chat(const Call& c);
// Sign-in: Discord's return to the local callback, the signed-in user, e-mail sign-in,
// sign-up and reset, sign-out.
http::Response get_auth_callback(const Call& c);
http::Response get_auth_me(const Call& c);
http::Response post_auth_login(const Call& c);
http::Response post_auth_email_login(const Call& c);
http::Response post_auth_email_signup(const Call& c);
http::Response post_auth_email_reset(const Call& c);
http::Response post_auth_logout(const Call& c);
// Runs after a successful sign-in (e-mail or Discord), on the request's thread: where the
// leaderboard offers the best local result.
void after_sign_in(State& st);

} // namespace vorlix::server
