// The Steam store look-up: requirement texts, the store-made rows, the name matching, and
// the search, estimate and cache against a local fake store.
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "api_support.h"
#include "core/games/steam_store.h"
#include "fake_services.h"
#include "server/base/loaders.h"
#include "state_support.h"
#include "test_support.h"

using namespace vorlix;
using namespace vorlix::steam_store;
using nlohmann::ordered_json;

namespace {

// The shape the store sends: labelled fields in list items with <br> and entities.
const char* REC_HTML = "<strong>Recommended:</strong><br><ul class=\"bb_ul\">"
                       "<li><strong>OS:</strong> Windows&reg; 10 64-bit<br></li>"
                       "<li><strong>Processor:</strong> Intel Core i5-4460 or AMD FX-6300<br></li>"
                       "<li><strong>Memory:</strong> 16 GB RAM<br></li>"
                       "<li><strong>Graphics:</strong> NVIDIA GeForce GTX 1060 6GB / AMD Radeon RX 580 8GB<br></li>"
                       "<li><strong>DirectX:</strong> Version 12<br></li>"
                       "<li><strong>Storage:</strong> 70 GB available space</li></ul>";

// No cache file before or after; `store` is a run's own look-ups, and `new_run` starts
// another run, which reads the file the earlier one kept.
struct StoreFixture {
    StoreFixture()
    {
        std::error_code ec;
        std::filesystem::remove(CACHE_FILE(), ec);
        store.emplace(fake.services());
    }
    ~StoreFixture()
    {
        store.reset();
        std::error_code ec;
        std::filesystem::remove(CACHE_FILE(), ec);
    }
    void new_run() { store.emplace(fake.services()); }
    // Points a state's services at the fake store.
    void serve(server::State& st) { st.services.configure(fake.services().config()); }
    test::FakeServices fake;
    std::optional<Store> store;
};

std::string details(long long appid, const std::string& name, const std::string& rec, const std::string& min)
{
    ordered_json pc = ordered_json::object();
    if (!rec.empty())
        pc["recommended"] = rec;
    if (!min.empty())
        pc["minimum"] = min;
    ordered_json j;
    j[std::to_string(appid)] = { { "success", true }, { "data", { { "name", name }, { "pc_requirements", pc } } } };
    return j.dump();
}

} // namespace

TEST(SteamStore, CleanTurnsBreaksAndListEndsIntoLinesAndDecodesEntities)
{
    EXPECT_EQ(_clean("a<br>b<BR/>c<br />d</li>e<b>f</b>&amp;&reg;"), "a\nb\nc\nd\ne f &\xC2\xAE");
    EXPECT_EQ(_clean("1 < 2 <> 3"), "1   3");
    EXPECT_EQ(_clean("1 < 2"), "1 < 2");
}

TEST(SteamStore, FieldEndsAtTheNextLabelOrTheEnd)
{
    std::string t = _clean(REC_HTML);
    EXPECT_EQ(_field(t, { "Graphics", "Video Card", "Video" }), "NVIDIA GeForce GTX 1060 6GB / AMD Radeon RX 580 8GB");
    EXPECT_EQ(_field(t, { "Memory" }), "16 GB RAM");
    EXPECT_EQ(_field(t, { "Storage" }), "70 GB available space");
    EXPECT_EQ(_field("video card: GTX 970\nHard Drive: 50 GB", { "Graphics", "Video Card" }), "GTX 970");
    EXPECT_EQ(_field("CPU:i7 4770", { "Processor", "CPU" }), "i7 4770");
    EXPECT_EQ(_field("nothing here", { "Memory" }), "");
}

TEST(SteamStore, ScoresAreTheMeanOfThePiecesThatMatch)
{
    EXPECT_EQ(_scores("NVIDIA GeForce GTX 1060 6GB / AMD Radeon RX 580 8GB", rate_gpu), 48.5);
    EXPECT_EQ(_scores("Intel Core i5-4460 or AMD FX-6300", rate_cpu), 29);
    // A processor the table does not know is left out, not guessed.
    EXPECT_EQ(_scores("Intel Core i5-4460 OR Quantum 9000", rate_cpu), 36);
    EXPECT_EQ(_scores("GTX 1060 или RX 580", rate_gpu), 48.5);
    EXPECT_EQ(_scores("Intel HD 3000, integrated", rate_cpu), std::nullopt);
}

TEST(SteamStore, ParseReqRatesABlock)
{
    ReqBlock b = parse_req(REC_HTML, rate_gpu, rate_cpu);
    EXPECT_EQ(b.gpu, 48.5);
    EXPECT_EQ(b.vram, 6);
    EXPECT_EQ(b.cpu, 29);
    EXPECT_EQ(b.ram, 16);
    EXPECT_EQ(b.gpu_txt, "NVIDIA GeForce GTX 1060 6GB / AMD Radeon RX 580 8GB");
    EXPECT_EQ(b.cpu_txt, "Intel Core i5-4460 or AMD FX-6300");

    ReqBlock mb = parse_req("Memory: 16384 MB RAM<br>Graphics: Some card<br>", rate_gpu, rate_cpu);
    EXPECT_EQ(mb.ram, 8);
    EXPECT_EQ(mb.vram, 4);
    EXPECT_EQ(mb.gpu, std::nullopt);

    std::string long_text = "Graphics: " + std::string(100, 'a') + "  \n  " + std::string(100, 'b');
    EXPECT_EQ(parse_req(long_text, rate_gpu, rate_cpu).gpu_txt, std::string(100, 'a') + " " + std::string(39, 'b'));
}

TEST(SteamStore, GameRowTakesTheFirstRatedBlockWithItsTarget)
{
    ReqBlock rated_50;
    rated_50.gpu = 50;
    ReqBlock unrated;
    ReqBlock ref;
    ref.gpu = 100;
    ref.cpu = 100;
    struct Case {
        const char* what;
        Requirements r;
        std::optional<double> base;
        std::string source;
    } cases[] = {
        { "reference card and processor recommended", { "G", ref, std::nullopt }, 75, "rec" },
        { "card 50, no processor: rc = rg", { "G", rated_50, std::nullopt }, 150, "rec" },
        { "unrated rec falls to min with 40", { "G", unrated, ref }, 40, "min" },
        { "nothing rated", { "G", unrated, unrated }, std::nullopt, "" },
        { "no data", { std::nullopt, std::nullopt, std::nullopt }, std::nullopt, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = game_row(c.r, 7, "Given");
        EXPECT_EQ(g.base, c.base);
        EXPECT_EQ(g.source, c.source);
        EXPECT_EQ(g.name, c.r.name ? *c.r.name : "Given");
    }
}

TEST(SteamStore, NormRemovesMarksAndPunctuation)
{
    EXPECT_EQ(_norm("Tom Clancy's Rainbow Six® Siege"), "tom clancy s rainbow six siege");
    EXPECT_EQ(_norm("  S.T.A.L.K.E.R.: Shadow — of™ Chernobyl! "), "s t a l k e r shadow of chernobyl");
    EXPECT_EQ(_norm("ВЕДЬМАК 3"), "ведьмак 3");
}

TEST(SteamStore, SearchKeepsAppItemsUpTo24)
{
    StoreFixture f;
    ordered_json items = ordered_json::array();
    items.push_back({ { "type", "dlc" }, { "id", 1 }, { "name", "DLC" } });
    for (int i = 0; i < 30; ++i)
        items.push_back({ { "type", "app" }, { "id", 100 + i }, { "name", "Game " + std::to_string(i) } });
    f.fake.on("/api/storesearch/", ordered_json { { "total", 31 }, { "items", items } }.dump());
    auto found = search(f.fake.services(), "Half-Life 2/Ведьмак");
    ASSERT_EQ(found.size(), 24u);
    EXPECT_EQ(found[0].appid, 100);
    auto reqs = f.fake.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/api/storesearch/?term=Half-Life%202/%D0%92%D0%B5%D0%B4%D1%8C%D0%BC%D0%B0%D0%BA&l=russian&cc=IE");
    EXPECT_EQ(*reqs[0].header("User-Agent"), "Mozilla/5.0 Vorlix");
    f.fake.on("/api/storesearch/", "not json");
    EXPECT_TRUE(search(f.fake.services(), "x y").empty());
}

TEST(SteamStore, MatchAppidRules)
{
    StoreFixture f;
    auto answer = [](std::vector<std::pair<int, std::string>> list) {
        ordered_json items = ordered_json::array();
        for (auto& [id, name] : list)
            items.push_back({ { "type", "app" }, { "id", id }, { "name", name } });
        return ordered_json { { "items", items } }.dump();
    };
    struct Case {
        std::string name;
        std::vector<std::pair<int, std::string>> items;
        std::optional<long long> id;
    } cases[] = {
        { "Tom Clancy's Rainbow Six® Siege", { { 1, "Siege Soundtrack" }, { 359550, "Tom Clancy's Rainbow Six Siege" } }, 359550 },
        { "Cyberpunk 2077: Ultimate Edition", { { 1, "Other" }, { 1091500, "Cyberpunk 2077" } }, 1091500 },
        { "Hades", { { 1145360, "Hades II" }, { 1145350, "Hades" } }, 1145360 },
        { "Nothing Alike", { { 5, "Something Else" } }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.fake.on("/api/storesearch/", answer(c.items));
        EXPECT_EQ(f.store->match_appid(c.name), c.id);
    }
    // Every answer with items is cached, matched or not: no second search in a new run.
    std::size_t searches = f.fake.count("/api/storesearch/");
    f.new_run();
    EXPECT_EQ(f.store->match_appid("Nothing Alike"), std::nullopt);
    EXPECT_EQ(f.store->match_appid("Hades"), 1145360);
    EXPECT_EQ(f.fake.count("/api/storesearch/"), searches);

    // An empty answer is not kept: the next run asks again.
    f.fake.on("/api/storesearch/", answer({}));
    EXPECT_EQ(f.store->match_appid("Unreleased Game"), std::nullopt);
    f.new_run();
    f.fake.on("/api/storesearch/", answer({ { 9, "Unreleased Game" } }));
    EXPECT_EQ(f.store->match_appid("Unreleased Game"), 9);
}

TEST(SteamStore, SearchRouteNeedsTwoCharacters)
{
    StoreFixture f;
    test::FixturePc pc;
    f.serve(pc.st);
    f.fake.on("/api/storesearch/", R"({"items": [{"type": "app", "id": 620, "name": "Portal 2"}]})");
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/search?q=P"), ordered_json::array());
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/search?q=%D0%AF"), ordered_json::array()); // one Cyrillic letter
    EXPECT_EQ(f.fake.count("/"), 0u);
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/search?q=Portal+2").dump(), R"([{"appid":620,"name":"Portal 2"}])");
    EXPECT_EQ(f.fake.count("/api/storesearch/?term=Portal%202&"), 1u);
}

TEST(SteamStore, EstimateRouteRejectsABadAppid)
{
    test::FixturePc pc;
    for (const char* target : { "/api/estimate/abc", "/api/estimate/", "/api/estimate/-5", "/api/estimate/12a" }) {
        SCOPED_TRACE(target);
        auto r = test::api(pc.st, "GET", target);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.body, R"({"error": "bad appid"})");
    }
}

TEST(SteamStore, EstimateFromTheStoreIsCachedAcrossRuns)
{
    StoreFixture f;
    f.fake.on("/api/appdetails", details(4242, "Store Game", REC_HTML, ""));
    {
        test::FixturePc pc;
        f.serve(pc.st);
        auto e = test::api_json(pc.st, "GET", "/api/estimate/4242");
        EXPECT_EQ(e["source"], "rec");
        EXPECT_EQ(e["name"], "Store Game");
        EXPECT_EQ(e["req_gpu"], "NVIDIA GeForce GTX 1060 6GB / AMD Radeon RX 580 8GB");
        EXPECT_EQ(e["req_cpu"], "Intel Core i5-4460 or AMD FX-6300");
        EXPECT_TRUE(e["fps"].is_object());
        EXPECT_EQ(test::api_json(pc.st, "GET", "/api/estimate/4242"), e);
    }
    EXPECT_EQ(f.fake.count("/api/appdetails?appids=4242&l=english&cc=IE"), 1u);
    auto file = nlohmann::ordered_json::parse(test::read_file(CACHE_FILE()));
    EXPECT_EQ(file["4242"]["name"], "Store Game");
    EXPECT_EQ(file["4242"]["rec"]["gpu"], 48.5);
    EXPECT_TRUE(file["4242"]["min"].is_null());

    // A new run (a new state) reads the file: no second request.
    test::FixturePc pc;
    f.serve(pc.st);
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/estimate/4242")["source"], "rec");
    EXPECT_EQ(f.fake.count("/api/appdetails"), 1u);
}

TEST(SteamStore, EstimateWithoutStoreDataOrNetwork)
{
    StoreFixture f;
    test::FixturePc pc;
    f.serve(pc.st);
    f.fake.on("/api/appdetails", R"({"77": {"success": false}})");
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/estimate/77").dump(),
        R"({"fps":null,"source":null,"name":null,"req_gpu":"","req_cpu":""})");
    EXPECT_EQ(nlohmann::ordered_json::parse(test::read_file(CACHE_FILE()))["77"].dump(), R"({"name":null,"rec":null,"min":null})");

    // The store down: "net", nothing cached, the next call asks again.
    f.fake.on("/api/appdetails", [](const http::Request&) { return test::FakeServices::reply(503, "down"); });
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/estimate/88").dump(), R"({"fps":null,"error":"net"})");
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/estimate/88").dump(), R"({"fps":null,"error":"net"})");
    EXPECT_EQ(f.fake.count("/api/appdetails?appids=88"), 2u);
}

TEST(SteamStore, EstimateBeforeTheHardwareIsKnownIsNotKept)
{
    StoreFixture f;
    f.fake.on("/api/appdetails", details(99, "Early", REC_HTML, ""));
    server::State st;
    f.serve(st);
    EXPECT_TRUE(test::api_json(st, "GET", "/api/estimate/99")["fps"].is_null());
    EXPECT_FALSE(st.est_get(99));
}

TEST(SteamStore, TheLoaderMatchesOtherLaunchersGamesWithoutAnAppid)
{
    StoreFixture f;
    f.fake.on("/api/storesearch/", R"({"items": [{"type": "app", "id": 1091500, "name": "Cyberpunk 2077"}]})");
    server::GameSources s = server::default_game_sources();
    s.steam = [] { return std::vector<GameEntry> {}; };
    s.others = [] {
        GameEntry a;
        a.id = "gog:1";
        a.source = GameSource::Gog;
        a.name = "Cyberpunk 2077: Ultimate Edition";
        GameEntry fortnite;
        fortnite.id = "epic:Fortnite";
        fortnite.source = GameSource::Epic;
        fortnite.name = "Fortnite";
        return std::vector<GameEntry> { a, fortnite };
    };
    server::State st(s);
    f.serve(st);
    server::_steam(st, false);
    auto games = st.games.load();
    ASSERT_EQ(games->size(), 2u);
    EXPECT_EQ((*games)[0].appid, 1091500);
    EXPECT_FALSE((*games)[1].appid);
    EXPECT_EQ(f.fake.count("/api/storesearch/"), 1u);
}
