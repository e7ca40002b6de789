// The news feed: texts, the feed's and the news service's items, the merge and its cache,
// and opening only links of the last gathering; against local fake services.
#include <chrono>
#include <gtest/gtest.h>

#include "api_support.h"
#include "core/online/news.h"
#include "fake_services.h"
#include "platform/xml.h"
#include "state_support.h"
#include "test_support.h"
#include "support/fake_platform.h"

using namespace vorlix;
using namespace vorlix::news;
using nlohmann::ordered_json;

namespace {

using vorlix::test::now;

std::string steam_answer(const std::vector<std::pair<std::string, double>>& items)
{
    ordered_json list = ordered_json::array();
    for (const auto& [title, date] : items)
        list.push_back({ { "title", title }, { "contents", "[b]Body[/b] of " + title }, { "url", "https://steam.example/" + title },
            { "date", static_cast<long long>(date) } });
    return ordered_json { { "appnews", { { "appid", 1 }, { "newsitems", list } } } }.dump();
}

const char* FEED = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>StopGame</title>
<item><title>  Rock &amp;amp; Roll  </title><link> https://stopgame.example/1 </link>
<description><![CDATA[<p>First <b>news</b></p>]]></description><pubDate>Mon, 14 Dec 2026 10:30:00 +0300</pubDate>
<enclosure url="https://img.example/1.jpg" type="image/jpeg" length="1"/></item>
<item><title>No date</title><link>https://stopgame.example/2</link><description>x</description>
<enclosure url="https://img.example/a.mp3" type="audio/mpeg"/></item>
<item><title></title><link>https://stopgame.example/3</link></item>
<item><title>Not a web link</title><link>javascript:alert(1)</link></item>
</channel></rss>)";

struct NewsFixture {
    test::FakeServices fake;
    Feed feed { fake.services() };
};

GameEntry steam_game(long long appid, const std::string& name)
{
    GameEntry g;
    g.id = "steam:" + std::to_string(appid);
    g.source = GameSource::Steam;
    g.appid = appid;
    g.name = name;
    return g;
}

} // namespace

TEST(News, TextDropsTagsAndCutsAtTheLastBlank)
{
    EXPECT_EQ(_text("[url=https://x.example/a]Patch notes[/url]"), "Patch notes");
    EXPECT_EQ(_text("[img]{STEAM_CLAN_IMAGE}/a.png[/img][list][*]One[*]Two[/list]"), "{STEAM_CLAN_IMAGE}/a.png One Two");
    EXPECT_EQ(_text("<p>A&nbsp;<b>b</b></p>\n\n  c &amp; d"), "A\xC2\xA0 b c & d");
    EXPECT_EQ(_text("[Not a tag] [] text"), "[Not a tag] [] text");

    std::string words;
    while (words.size() < 300)
        words += "word ";
    words.resize(300);
    std::string cut = _text(words);
    EXPECT_EQ(cut, words.substr(0, 179) + "\xE2\x80\xA6"); // "word " * 36 ends at a blank: cut before it
    std::string exact(180, 'x');
    EXPECT_EQ(_text(exact), exact);
    EXPECT_EQ(_text(std::string(181, 'x')), std::string(180, 'x') + "\xE2\x80\xA6");
    // Characters, not bytes.
    std::string russian;
    for (int i = 0; i < 180; ++i)
        russian += "\xD1\x8F"; // я
    EXPECT_EQ(_text(russian), russian);
}

TEST(News, Rfc2822Dates)
{
    EXPECT_EQ(rfc2822("Mon, 14 Dec 2026 10:30:00 +0300"), 1797233400.0);
    EXPECT_EQ(rfc2822("14 Dec 2026 07:30 GMT"), 1797233400.0);
    EXPECT_EQ(rfc2822("Thu, 01 Jan 1970 00:00:00 -0100"), 3600.0);
    EXPECT_EQ(rfc2822("yesterday"), std::nullopt);
    EXPECT_EQ(rfc2822("Mon, 32 Dec 2026 10:30:00 +0300"), std::nullopt);
}

TEST(News, FeedItemsAndTheXmlReaderRefusesDtds)
{
    NewsFixture f;
    f.fake.on("/rss", FEED, "application/rss+xml");
    auto items = f.feed._rss("StopGame", f.fake.base() + "/rss");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].title, "Rock & Roll");
    EXPECT_EQ(items[0].url, "https://stopgame.example/1");
    EXPECT_EQ(items[0].text, "First news");
    EXPECT_EQ(items[0].date, 1797233400.0);
    EXPECT_EQ(items[0].image, "https://img.example/1.jpg");
    EXPECT_EQ(items[1].image, "");
    EXPECT_NEAR(items[1].date, now(), 60);

    auto xxe = platform::xml_elements(R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<rss><item><title>&x;</title></item></rss>)",
        "item", 12);
    EXPECT_FALSE(xxe);
    EXPECT_FALSE(platform::xml_elements("<rss><item><title>open", "item", 12));
    std::string many = "<rss>";
    for (int i = 0; i < 20; ++i)
        many += "<item><title>" + std::to_string(i) + "</title></item>";
    EXPECT_EQ(platform::xml_elements(many + "</rss>", "item", 12)->size(), 12u);
}

TEST(News, GetMergesNewestFirstCachesAndOpensOnlyItsLinks)
{
    test::FixturePc pc;
    test::FakeServices fake(pc.st.services);
    test::FakePlatform fake_os;
    double t = now();
    std::vector<GameEntry> games;
    for (int i = 1; i <= 13; ++i)
        games.push_back(steam_game(i, "Game " + std::to_string(i)));
    GameEntry epic;
    epic.id = "epic:x";
    epic.source = GameSource::Epic;
    epic.appid = 500;
    epic.name = "Epic game";
    games.push_back(epic);
    pc.st.games.publish(std::make_shared<const std::vector<GameEntry>>(games), true);

    fake.on("/ISteamNews/GetNewsForApp/v2/", [t](const http::Request& r) {
        std::string id = r.target.substr(r.target.find("appid=") + 6);
        id = id.substr(0, id.find('&'));
        int n = std::stoi(id);
        // Each game: one item n hours old and one 31 days old (dropped); game 1 also 29 days.
        std::vector<std::pair<std::string, double>> items { { "g" + id, t - n * 3600.0 }, { "old" + id, t - 31 * 86400.0 } };
        if (n == 1)
            items.push_back({ "month", t - 29 * 86400.0 });
        return test::FakeServices::reply(200, steam_answer(items));
    });
    fake.on("/rss", FEED, "application/rss+xml");

    auto list = test::api_json(pc.st, "GET", "/api/news");
    ASSERT_TRUE(list.is_array());
    // 12 games (the 13th and the Epic game never asked) + month + 2 valid feed items.
    EXPECT_EQ(fake.count("/ISteamNews/"), 12u);
    EXPECT_EQ(fake.count("/ISteamNews/GetNewsForApp/v2/?appid=13&"), 0u);
    EXPECT_EQ(fake.count("/ISteamNews/GetNewsForApp/v2/?appid=1&count=3&maxlength=400&feeds=steam_community_announcements"), 1u);
    ASSERT_EQ(list.size(), 15u);
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1]["date"].get<double>(), list[i]["date"].get<double>());
    EXPECT_EQ(list[0]["title"], "No date"); // dated when read
    EXPECT_EQ(list[1].dump(), ordered_json({ { "source", "Game 1" }, { "kind", "game" }, { "appid", 1 }, { "title", "g1" },
                                  { "text", "Body of g1" }, { "url", "https://steam.example/g1" },
                                  { "date", static_cast<double>(static_cast<long long>(t - 3600)) } })
                                  .dump());
    EXPECT_EQ(list[list.size() - 1]["title"], "month");
    EXPECT_EQ(list[list.size() - 2]["title"], "Rock & Roll"); // a week before the run

    // Within 30 minutes: the cache; "force" gathers again.
    auto before = fake.targets().size();
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/news"), list);
    EXPECT_EQ(fake.targets().size(), before);
    test::api_json(pc.st, "GET", "/api/news?force=1");
    EXPECT_EQ(fake.targets().size(), before + 13);

    // Only addresses of the gathering are opened.
    EXPECT_EQ(test::post_json(pc.st, "/api/open_news", { { "url", "https://steam.example/g1" } }), ordered_json({ { "ok", true } }));
    EXPECT_EQ(test::post_json(pc.st, "/api/open_news", { { "url", "javascript:alert(1)" } }), ordered_json({ { "ok", false } }));
    EXPECT_EQ(test::post_json(pc.st, "/api/open_news", { { "url", "https://stopgame.example/3" } }), ordered_json({ { "ok", false } }));
    EXPECT_EQ(fake_os.opened, std::vector<std::string> { "https://steam.example/g1" });
}

TEST(News, AtMost40AndEverythingDownIsAnEmptyList)
{
    NewsFixture f;
    double t = now();
    f.fake.on("/ISteamNews/GetNewsForApp/v2/", [t](const http::Request&) {
        std::vector<std::pair<std::string, double>> items;
        for (int i = 0; i < 5; ++i)
            items.push_back({ "n" + std::to_string(i), t - i });
        return test::FakeServices::reply(200, steam_answer(items));
    });
    std::vector<std::pair<long long, std::string>> games;
    for (int i = 1; i <= 12; ++i)
        games.emplace_back(i, "G");
    auto items = f.feed.get(games, false);
    EXPECT_EQ(items.size(), 40u);
    // Beyond the 40th the links of the gathering still open.
    EXPECT_TRUE(f.feed.allowed("https://steam.example/n4"));

    f.fake.on("/ISteamNews/GetNewsForApp/v2/", "{broken");
    EXPECT_TRUE(f.feed.get(games, true).empty());
    // An empty result is not served from the cache.
    auto before = f.fake.targets().size();
    EXPECT_TRUE(f.feed.get(games, false).empty());
    EXPECT_GT(f.fake.targets().size(), before);
}
