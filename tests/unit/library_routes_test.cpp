#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/base/data_folder.h"
#include "server/server.h"
#include "server/base/state.h"
#include "api_support.h"
#include "games_support.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

} // namespace

TEST(LibraryRoutes, ImagesRedirectToTheCdnWithoutALocalFile)
{
    server::State st;
    test::FakePlatform fake;
    auto r = test::api(st, "GET", "/img/730/cover");
    EXPECT_EQ(r.status, 302);
    EXPECT_TRUE(r.body.empty());
    // Headers are read by position below, so their order is part of what this test fixes: caching
    // at 2, Location at 3.
    ASSERT_GE(r.headers.size(), 4u);
    EXPECT_EQ(r.headers[2].value, "max-age=86400") << "every image answer may be cached";
    EXPECT_EQ(r.headers[3].name, "Location");
    EXPECT_NE(r.headers[3].value.find("/store_item_assets/steam/apps/730/library_600x900.jpg"), std::string::npos);
    EXPECT_EQ(r.headers[3].value.rfind("https://", 0), 0u);
    auto banner = test::api(st, "GET", "/img/730/banner");
    EXPECT_NE(banner.headers[3].value.find("/apps/730/header.jpg"), std::string::npos);
    // Too few or too many segments, an empty appid, and anything that is not a whole number.
    for (const char* bad : { "/img/abc/cover", "/img/730", "/img/730/cover/x", "/img//cover", "/img/7a/cover", "/img/-/cover",
             "/img/1.5/cover" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(test::api(st, "GET", bad).status, 500);
    }
    // Any whole number is an appid: signed or longer than any real one, it redirects.
    struct Redirect {
        const char* path;
        const char* location_tail;
    };
    // The sign and leading zeros are normalised, so +0730 becomes 730, while the 30-digit number
    // comes back digit for digit. It does not fit in 64 bits, so the appid cannot pass through an
    // ordinary integer here.
    for (const auto& c : { Redirect { "/img/+0730/cover", "/apps/730/library_600x900.jpg" },
             Redirect { "/img/-1/logo", "/apps/-1/logo.jpg" },
             Redirect { "/img/123456789012345678901234567890/hero", "/apps/123456789012345678901234567890/library_hero.jpg" } }) {
        SCOPED_TRACE(c.path);
        auto r = test::api(st, "GET", c.path);
        ASSERT_EQ(r.status, 302);
        EXPECT_TRUE(r.headers[3].value.ends_with(c.location_tail)) << r.headers[3].value;
    }
}

TEST(LibraryRoutes, SteamActions)
{
    server::State st;
    test::FakePlatform fake;
    struct Case {
        ordered_json body;
        const char* opened;
    };
    // The appid may be a number or numeric text. A fraction is cut, so 730.9 gives 730, and text
    // that is no number gives 0. Without an action the details page is opened.
    const Case cases[] = {
        { { { "appid", 570 }, { "action", "store" } }, "steam://store/570" },
        { { { "appid", "570" } }, "steam://nav/games/details/570" },
        { { { "appid", 730.9 }, { "action", "run" } }, "steam://rungameid/730" },
        { { { "appid", "abc" }, { "action", "store" } }, "steam://store/0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        fake.opened.clear();
        EXPECT_EQ(test::api_json(st, "POST", "/api/steam", c.body), ordered_json::parse(R"({"ok": true})"));
        EXPECT_EQ(fake.opened, (std::vector<std::string> { c.opened }));
    }
    fake.open_result = false;
    EXPECT_EQ(test::api_json(st, "POST", "/api/steam", { { "appid", 1 } }), ordered_json::parse(R"({"ok": true})"))
        << "Windows without Steam is an answer, not an internal error";
    fake.windows = false;
    // Cleared so that the check below sees only the request made off Windows, which reports
    // success but opens nothing.
    fake.opened.clear();
    EXPECT_EQ(test::api_json(st, "POST", "/api/steam", { { "appid", 1 } }), ordered_json::parse(R"({"ok": true})"));
    EXPECT_TRUE(fake.opened.empty());
}

TEST(LibraryRoutes, Launch)
{
    server::State st;
    test::FakePlatform fake;
    auto steam = test::game("steam:730", GameSource::Steam, 730, "CS2", "C:\\S");
    steam.launch_url = "steam://rungameid/730";
    auto fivem = test::game("rp:fivem", GameSource::Rp, 271590, "FiveM", "C:\\Users\\u\\AppData\\Local\\FiveM");
    // A bare file name is joined to the game's folder, which gives the full path expected below.
    fivem.exe_hint = "FiveM.exe";
    auto gog = test::game("gog:1", GameSource::Gog, std::nullopt, "G", "D:\\GOG\\G");
    // An empty address counts as none, so the executable is used; its hint is already a full path
    // and is not joined to the folder.
    gog.launch_url = "";
    gog.exe_hint = "D:\\GOG\\G\\g.exe";
    // With neither an address nor a hint there is nothing to start, so the answer is false, as for
    // an unknown id.
    auto xbox = test::game("xbox:x", GameSource::Xbox, std::nullopt, "X", "E:\\XboxGames\\X\\Content");
    st.games.store(test::game_list({ steam, fivem, gog, xbox }));
    fake.admin = false;
    struct Case {
        const char* id;
        bool ok;
        const char* opened;
    };
    const Case cases[] = {
        { "steam:730", true, "steam://rungameid/730" },
        { "rp:fivem", true, "C:\\Users\\u\\AppData\\Local\\FiveM\\FiveM.exe" },
        { "gog:1", true, "D:\\GOG\\G\\g.exe" },
        { "xbox:x", false, nullptr },
        { "nothing", false, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        fake.opened.clear();
        EXPECT_EQ(test::api_json(st, "POST", "/api/launch", { { "id", c.id } })["ok"], c.ok);
        // A null target means the request must open nothing.
        if (c.opened) {
            EXPECT_EQ(fake.opened, (std::vector<std::string> { c.opened }));
        } else {
            EXPECT_TRUE(fake.opened.empty());
        }
    }

    // Elevated, an executable starts through the desktop's explorer with the user's rights;
    // an address still goes to its launcher through the shell.
    fake.admin = true;
    for (const char* id : { "rp:fivem", "gog:1" }) {
        SCOPED_TRACE(id);
        fake.opened.clear();
        fake.commands.clear();
        EXPECT_EQ(test::api_json(st, "POST", "/api/launch", { { "id", id } })["ok"], true);
        EXPECT_TRUE(fake.opened.empty()) << "not started by the elevated program itself";
        ASSERT_EQ(fake.commands.size(), 1u);
        EXPECT_EQ(fake.commands[0].program, "explorer");
    }
    // The commands are cleared in each round, so this is the one for gog:1, the last id. The path
    // is quoted because it goes to explorer as a raw argument string, where a space would split
    // it.
    EXPECT_EQ(fake.commands[0].raw_args, "\"D:\\GOG\\G\\g.exe\"");
    fake.opened.clear();
    fake.commands.clear();
    EXPECT_EQ(test::api_json(st, "POST", "/api/launch", { { "id", "steam:730" } })["ok"], true);
    EXPECT_EQ(fake.opened, (std::vector<std::string> { "steam://rungameid/730" }));
    EXPECT_TRUE(fake.commands.empty());
    fake.admin = false;

    // The shell cannot open the target (the game was moved away): an answer for the user,
    // and one entry in the error log, not an internal error.
    std::error_code ec;
    auto log = std::filesystem::path(system::APP_DIR()) / "error.log";
    // Removes entries left by earlier runs, so that the text found below comes from this request.
    // The error code overload keeps an absent log from throwing.
    std::filesystem::remove(log, ec);
    fake.open_result = false;
    auto failed = test::api(st, "POST", "/api/launch", { { "id", "gog:1" } });
    EXPECT_EQ(failed.status, 200);
    // Compared as raw text, including the space after the colon.
    EXPECT_EQ(failed.body, "{\"ok\": false}");
    std::string logged = test::read_file(log);
    // The entry names the request first, then the reason on a new line with a Windows line ending.
    EXPECT_NE(logged.find("POST /api/launch\r\nWindows не смог открыть D:\\GOG\\G\\g.exe"), std::string::npos) << logged;
}

TEST(LibraryRoutes, GameDetailAndPresets)
{
    server::State st;
    test::FakePlatform fake;
    test::TempDir dir;
    // The game's own file should be the only one listed; the crash handler in the subfolder is
    // filtered out.
    test::write_file(dir.path() / "game.exe", std::string(1000, 'x'));
    test::write_file(dir.path() / "bin" / "crashhandler.exe", "x");
    std::string folder = dir.str();
    // The id has a colon and a space, so the request must encode them as %3A and %20 and the route
    // must decode them before the lookup.
    st.games.store(test::game_list({ test::game("epic:A B", GameSource::Epic, std::nullopt, "A", folder) }));

    EXPECT_EQ(test::api_json(st, "GET", "/api/game/nothing"), ordered_json::parse(R"({"error": "Игра не найдена"})"));
    auto detail = test::api_json(st, "GET", "/api/game/epic%3AA%20B");
    ASSERT_EQ(detail["exes"].size(), 1u) << detail.dump();
    // The path is taken from the answer, so the later requests name the file exactly as the server
    // does.
    std::string exe = detail["exes"][0]["path"].get<std::string>();
    EXPECT_EQ(detail["exes"][0]["preset"], "не настроена");

    // Changing a preset needs administrator rights; without them the answer is the word admin and
    // not a sentence for the user.
    fake.admin = false;
    EXPECT_EQ(test::api_json(st, "POST", "/api/game/preset", { { "exe", exe }, { "preset", "fps" } }),
        ordered_json::parse(R"({"ok": false, "error": "admin"})"));
    fake.admin = true;
    EXPECT_EQ(test::api_json(st, "POST", "/api/game/preset", { { "exe", exe }, { "preset", "fps" } }),
        ordered_json::parse(R"({"ok": true, "preset": "Максимум FPS"})"));
    EXPECT_TRUE(st.backup.has_changes()) << "journalled";
    auto unknown = test::api_json(st, "POST", "/api/game/preset", { { "exe", exe }, { "preset", "turbo" } });
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_FALSE(unknown["error"].get<std::string>().empty());
    // After the reset the file shows the same state as in the first detail request.
    EXPECT_EQ(test::api_json(st, "POST", "/api/game/reset", { { "exe", exe } }), ordered_json::parse(R"({"ok": true, "preset": "не настроена"})"));
    // A missing, an empty and a non-text exe all get the same answer.
    for (const ordered_json& body : { ordered_json::object(), ordered_json { { "exe", "" } }, ordered_json { { "exe", 5 } } })
        EXPECT_EQ(test::api_json(st, "POST", "/api/game/reset", body), ordered_json::parse(R"({"ok": false, "error": "Не выбран файл игры"})"));

    EXPECT_EQ(server::snapshot(st)["presets"]["quiet"]["title"], "Тихо и холодно");
    // Undoes the journalled changes, then drops the game list.
    st.backup.restore_all();
    st.games.store(nullptr);
}

TEST(LibraryRoutes, XboxArtOnlyFromTheFilesThePackageNames)
{
    server::State st;
    test::FakePlatform fake;
    test::TempDir dir;
    fs::path content = dir.path() / "Content";
    // There is no plain Logo.png, though the package names one: the files carry a scale in their
    // names, and the copy with the largest scale is expected.
    test::write_file(content / "Assets" / "Logo.scale-100.png", "small");
    test::write_file(content / "Assets" / "Logo.scale-200.png", "large");
    test::write_file(content / "Splash.jpg", "splash");
    test::write_file(dir.path() / "outside.png", "secret");
    // This link leads back to the parent folder, so up/outside.png looks harmless as a name but
    // ends outside the content folder. The name alone cannot settle it; the resolved path has to
    // be checked.
    fs::create_directory_symlink(dir.path(), content / "up");
    GameEntry xbox = test::game("xbox:Studio.Game", GameSource::Xbox, std::nullopt, "G", content.string());
    xbox.art_cover = "Assets\\Logo.png";
    xbox.art_hero = "Splash.jpg";
    GameEntry linked = test::game("xbox:Linked", GameSource::Xbox, std::nullopt, "L", content.string());
    linked.art_cover = "up/outside.png";
    // The file exists and is named properly, but artwork is served for Xbox entries only.
    GameEntry epic = test::game("epic:E", GameSource::Epic, std::nullopt, "E", content.string());
    epic.art_cover = "Splash.jpg";
    st.games.store(test::game_list({ xbox, linked, epic }));

    struct Case {
        const char* path;
        int status;
        const char* body;
        const char* type;
    };
    // The last part of the address selects a kind of picture and is not a file name, so logo and
    // the encoded path both find nothing.
    const Case cases[] = {
        { "/api/art/xbox%3AStudio.Game/cover", 200, "large", "image/png" },
        { "/api/art/xbox%3AStudio.Game/hero", 200, "splash", "image/jpeg" },
        { "/api/art/xbox%3AStudio.Game/logo", 404, nullptr, nullptr },
        { "/api/art/xbox%3AStudio.Game/..%2F..%2Foutside.png", 404, nullptr, nullptr },
        { "/api/art/xbox%3ALinked/cover", 404, nullptr, nullptr },
        { "/api/art/epic%3AE/cover", 404, nullptr, nullptr },
        { "/api/art/xbox%3ANone/cover", 404, nullptr, nullptr },
        { "/api/art/", 404, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = test::api(st, "GET", c.path);
        EXPECT_EQ(r.status, c.status);
        // For refusals only the status matters, so their body and type stay unchecked.
        if (c.body) {
            EXPECT_EQ(r.body, c.body);
            EXPECT_EQ(r.headers[0].value, c.type);
        }
    }
    // The picture with its scaled copies gone is nothing to show.
    fs::remove_all(content / "Assets");
    // The list still names the picture; the 404 shows that the files are looked up on each request
    // and not remembered from the first answer.
    EXPECT_EQ(test::api(st, "GET", "/api/art/xbox%3AStudio.Game/cover").status, 404);
    st.games.store(nullptr);
}
