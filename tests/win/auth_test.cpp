// The sign-in session under Windows data protection: session.bin written by an e-mail
// sign-in holds no token in the clear, this user's CryptUnprotectData reads it back, the
// program reads it as signed in, and a damaged file reads as signed out.
#include "platform/platform.h"
#include "platform/protect.h"
#include "win_support.h"

#include <dpapi.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "http/server.h"

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

std::string auth_folder()
{
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::string path = narrow(std::wstring(buffer, n)) + "auth-" + std::to_string(GetCurrentProcessId()) + "-"
        + std::to_string(GetTickCount());
    std::filesystem::create_directories(utf8::to_path(path));
    return path;
}

} // namespace

TEST(WinAuth, ProtectedSessionRoundTripAndDamagedFile)
{
    auto server = std::move(*http::Server::bind(0));
    server->start([](const http::Request& r) {
        std::string body = r.target == "/auth/v1/token?grant_type=password"
            ? R"({"access_token": "acc-wine-secret", "refresh_token": "ref-wine", "expires_in": 3600,
                 "user": {"id": "u-9", "email": "пётр@example.org", "app_metadata": {"provider": "email"}}})"
            : R"({"msg": "unexpected"})";
        int status = r.target == "/auth/v1/token?grant_type=password" ? 200 : 400;
        return http::Response { status, { { "Content-Length", std::to_string(body.size()) } }, body };
    });
    std::string dir = auth_folder();
    std::string config = dir + "\\config.json";
    write_file(config, R"({"supabase_url": "http://127.0.0.1:)" + std::to_string(server->port())
            + R"(/", "supabase_anon_key": "anon"})");
    std::string appdata = dir + "\\roaming";

    auto step = [&](std::vector<std::string> args) {
        args.insert(args.begin(), config);
        auto run = run_helper("auth_step.exe", args, { { "APPDATA", appdata } }, std::chrono::seconds(60));
        EXPECT_TRUE(exited_cleanly(run));
        return nlohmann::json::parse(run.out, nullptr, false);
    };

    EXPECT_EQ(step({ "login", "пётр@example.org", "password1" })["ok"], true);
    std::string file = appdata + "\\Vorlix\\session.bin";
    std::string bytes = read_file(file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("acc-wine-secret"), std::string::npos) << "the token is stored protected";

    DATA_BLOB in { static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()) };
    DATA_BLOB out {};
    ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    auto session = nlohmann::json::parse(std::string(reinterpret_cast<char*>(out.pbData), out.cbData));
    LocalFree(out.pbData);
    EXPECT_EQ(session["access_token"], "acc-wine-secret");
    EXPECT_EQ(session["user"]["id"], "u-9");

    auto me = step({ "me" });
    EXPECT_EQ(me["user"]["name"], "пётр");
    EXPECT_EQ(me["user"]["provider"], "email");

    // A file this user's protection did not write, and one cut short.
    for (std::string damaged : { std::string(R"({"access_token": "plain"})"), bytes.substr(0, bytes.size() / 2) }) {
        write_file(file, damaged);
        EXPECT_TRUE(step({ "me" })["user"].is_null());
    }
    auto unprotected = platform::unprotect("not protected data");
    ASSERT_FALSE(unprotected);
    EXPECT_EQ(unprotected.error().message, "DPAPI");

    server->stop();
    std::error_code ec;
    std::filesystem::remove_all(utf8::to_path(dir), ec);
}
