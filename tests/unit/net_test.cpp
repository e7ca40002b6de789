// The outbound HTTP client (libcurl here) and the web layer's host rules, against a local
// test server.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "core/base/web.h"
#include "fake_services.h"
#include "platform/net.h"

using namespace vorlix;

TEST(Net, GetSendsHeadersAndReadsStatusHeadersAndBody)
{
    test::FakeServices fake;
    fake.on("/teapot", [](const http::Request& r) {
        const std::string* ua = r.header("User-Agent");
        return http::Response { 418, { { "X-Echo", ua ? *ua : "" }, { "Content-Length", "5" } }, "hello" };
    });
    auto reply = platform::http_fetch({ "GET", fake.base() + "/teapot?x=1", { { "User-Agent", "Vorlix-Test" } }, "", 5000 });
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 418);
    EXPECT_EQ(reply->header("x-echo"), "Vorlix-Test");
    EXPECT_EQ(reply->content_length, 5);
    EXPECT_EQ(reply->body, "hello");
    EXPECT_EQ(fake.targets(), std::vector<std::string> { "/teapot?x=1" });
}

TEST(Net, PostSendsTheBody)
{
    test::FakeServices fake;
    fake.on("/echo", [](const http::Request& r) { return test::FakeServices::reply(200, r.method + ":" + r.body); });
    auto reply = platform::http_fetch({ "POST", fake.base() + "/echo", { { "Content-Type", "application/json" } }, "{\"a\":1}", 5000 });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "POST:{\"a\":1}");
}

TEST(Net, ASlowServerIsATimeOut)
{
    test::FakeServices fake;
    fake.on("/slow", [](const http::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return test::FakeServices::reply(200, "late");
    });
    auto start = std::chrono::steady_clock::now();
    auto reply = platform::http_fetch({ "GET", fake.base() + "/slow", {}, "", 300 });
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "Сервер не ответил вовремя");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
}

TEST(Net, ADownloadIsStreamedToTheSinkAndCanBeStopped)
{
    test::FakeServices fake;
    std::string big(1'000'000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 1000)
        big[i] = static_cast<char>('a' + (i / 1000) % 26);
    fake.on("/file", big, "application/octet-stream");
    std::string got;
    int pieces = 0;
    std::optional<long long> length;
    auto reply = platform::http_fetch({ "GET", fake.base() + "/file", {}, "", 5000 },
        [&](std::string_view piece, const platform::HttpReply& head) {
            got.append(piece);
            ++pieces;
            length = head.content_length;
            return true;
        });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "");
    EXPECT_EQ(got, big);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(length, 1'000'000);

    auto stopped = platform::http_fetch({ "GET", fake.base() + "/file", {}, "", 5000 },
        [](std::string_view, const platform::HttpReply&) { return false; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, "Загрузка прервана");
}

TEST(Web, OnlyConfiguredHostsOverHttpsOrLoopbackHttp)
{
    web::Config c;
    c.store_api = "https://store.example";
    c.update_manifest = "https://updates.example/m.json";
    c.download_hosts = { "files.example" };
    c.steam_web_api = c.news_rss = c.github_api = "";
    web::Services services(c);
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        { "https://store.example/api/x", true },
        { "https://STORE.example:443/api/x", true },
        { "http://store.example/api/x", false },          // no plain HTTP off loopback
        { "https://updates.example/other", true },
        { "https://files.example/setup.exe", true },
        { "https://other.example/", false },
        { "https://store.example@other.example/", false }, // user information hides the host
        { "ftp://store.example/", false },
        { "store.example/", false },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        EXPECT_EQ(services.allowed(k.url), k.ok);
    }
}

TEST(Web, ARedirectToAnUnconfiguredHostIsNotFollowed)
{
    test::FakeServices fake;
    fake.on("/moved", [](const http::Request&) {
        return http::Response { 302, { { "Location", "http://10.0.0.1/steal" }, { "Content-Length", "0" } }, "" };
    });
    fake.on("/hop", [](const http::Request&) {
        return http::Response { 302, { { "Location", "/final" }, { "Content-Length", "0" } }, "" };
    });
    fake.on("/final", "done");
    auto refused = fake.services().fetch({ "GET", fake.base() + "/moved", {}, "", 5000 });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Адрес не разрешён: 10.0.0.1");
    auto followed = fake.services().fetch({ "GET", fake.base() + "/hop", {}, "", 5000 });
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->body, "done");
    auto outside = fake.services().fetch({ "GET", "https://not-configured.example/", {}, "", 5000 });
    ASSERT_FALSE(outside);
}

TEST(Web, EncodeKeepsOnlyUnreservedAndChosenCharacters)
{
    EXPECT_EQ(web::encode("Half-Life 2/ep_1~.", "/"), "Half-Life%202/ep_1~.");
    EXPECT_EQ(web::encode("Ведьмак & co"), "%D0%92%D0%B5%D0%B4%D1%8C%D0%BC%D0%B0%D0%BA%20%26%20co");
}
