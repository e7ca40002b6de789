// WinHTTP and XmlLite as the program uses them, under Wine, against a local test server
// (the program's own HTTP server on 127.0.0.1).
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "http/server.h"
#include "platform/held_file.h"
#include "platform/net.h"
#include "platform/xml.h"

using namespace vorlix;

namespace {

struct Local {
    Local()
    {
        server = std::move(*http::Server::bind(0));
        server->start([](const http::Request& r) {
            if (r.target == "/slow") {
                std::this_thread::sleep_for(std::chrono::milliseconds(3000));
                return http::Response { 200, { { "Content-Length", "0" } }, "" };
            }
            if (r.target == "/big") {
                std::string big(300'000, 'z');
                return http::Response { 200, { { "Content-Length", std::to_string(big.size()) } }, big };
            }
            const std::string* ua = r.header("User-Agent");
            std::string body = r.method + " " + r.target + " " + r.body;
            return http::Response { 201, { { "X-Agent", ua ? *ua : "" }, { "Content-Length", std::to_string(body.size()) } }, body };
        });
    }
    ~Local() { server->stop(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }
    std::unique_ptr<http::Server> server;
};

} // namespace

TEST(WinHttp, StatusHeadersAndBody)
{
    Local l;
    auto r = platform::http_fetch({ "GET", l.base() + "/a?b=1", { { "User-Agent", "Vorlix-Test" } }, "", 5000 });
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 201);
    EXPECT_EQ(r->header("x-agent"), "Vorlix-Test");
    EXPECT_EQ(r->body, "GET /a?b=1 ");
    auto p = platform::http_fetch({ "POST", l.base() + "/p", {}, "{\"x\":1}", 5000 });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->body, "POST /p {\"x\":1}");
}

TEST(WinHttp, TimeOutAndStreamedDownload)
{
    Local l;
    auto slow = platform::http_fetch({ "GET", l.base() + "/slow", {}, "", 500 });
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().message, "Сервер не ответил вовремя");

    std::size_t got = 0;
    int pieces = 0;
    std::optional<long long> length;
    auto big = platform::http_fetch({ "GET", l.base() + "/big", {}, "", 5000 }, [&](std::string_view piece, const platform::HttpReply& head) {
        got += piece.size();
        ++pieces;
        length = head.content_length;
        return head.status == 200;
    });
    ASSERT_TRUE(big);
    EXPECT_EQ(got, 300'000u);
    EXPECT_GE(pieces, 1);
    EXPECT_EQ(length, 300'000);
}

TEST(XmlLite, ItemsAndARefusedDtd)
{
    auto items = platform::xml_elements(R"(<?xml version="1.0"?><rss><channel><item><title>A &amp;amp; B</title>
<link>https://x/1</link><enclosure url="https://x/i.jpg" type="image/jpeg"/></item><item><title><![CDATA[C]]></title></item></channel></rss>)",
        "item", 12);
    ASSERT_TRUE(items);
    EXPECT_EQ(platform::xml_elements("<r><item><a>1</a></item><item><a>2</a></item></r>", "item", 12)->size(), 2u);
    EXPECT_EQ(platform::xml_elements("<r><item><a/></item><item><a>2</a></item></r>", "item", 12)->size(), 2u);
    EXPECT_EQ(platform::xml_elements("<r><item><a x='1'/></item><item><a>2</a></item></r>", "item", 12)->size(), 2u);
    EXPECT_EQ(platform::xml_elements("<r><item><a><![CDATA[C]]></a></item><item><a>2</a></item></r>", "item", 12)->size(), 2u);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0][0].text, "A &amp; B");
    EXPECT_EQ((*items)[0][2].attribute("url"), "https://x/i.jpg");
    EXPECT_EQ((*items)[1][0].text, "C");
    EXPECT_FALSE(platform::xml_elements(R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY x "y">]><r><item><t>&x;</t></item></r>)", "item", 12));
}

TEST(HeldFile, DigestAndNoWriterWhileHeld)
{
    std::string path = std::string(std::getenv("TEMP") ? std::getenv("TEMP") : "C:\\windows\\temp") + "\\vorlix-held.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("abc", f);
    std::fclose(f);
    auto held = platform::hold_file(path);
    ASSERT_TRUE(held);
    EXPECT_EQ((*held)->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ((*held)->length, 3);
    EXPECT_EQ(std::fopen(path.c_str(), "ab"), nullptr); // no write sharing
    EXPECT_NE(std::remove(path.c_str()), 0);             // nor delete
    held->reset();
    EXPECT_EQ(std::remove(path.c_str()), 0);
}
