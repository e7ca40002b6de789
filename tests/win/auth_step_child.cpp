// Runs one sign-in step in a process of its own, for auth_test.cpp: the session lives in
// session.bin under APP_DIR, which is fixed once per process, and in the test binary only
// one test may fix it.
//   auth_step.exe <config.json> login <e-mail> <password>   prints the reply of email_login
//   auth_step.exe <config.json> me                          prints {"user": me or null}
// The data folder follows the caller's APPDATA.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/online/auth.h"
#include "core/base/web.h"
#include "server/online/auth_json.h"
#include "win_text.h"

int main()
{
    using namespace vorlix;
    using nlohmann::ordered_json;
    std::vector<std::string> args = wintest::arguments();
    if (args.size() < 2)
        return 2;
    web::Services services(web::load_config(args[0]));
    auth::Auth signin(services);
    signin.set_config_file(args[0]);
    ordered_json result;
    if (args[1] == "login" && args.size() == 4) {
        auto o = signin.email_login(args[2], args[3]);
        result = { { "ok", o.has_value() }, { "error", o ? std::string() : o.error().message } };
    } else if (args[1] == "me") {
        auto u = signin.me();
        result = { { "user", u ? server::user_json(*u) : ordered_json() } };
    } else {
        return 2;
    }
    std::string text = result.dump();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
