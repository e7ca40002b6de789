#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <map>
#include <set>

#include "core/games/libraries.h"
#include "platform/utf8.h"
#include "server/games/json.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using libraries::EpicGame;
using nlohmann::ordered_json;
using platform::Hive;
using platform::RegData;
namespace fs = std::filesystem;

TEST(Libraries, KeyKeepsLowerCaseLettersAndDigitsOnly)
{
    EXPECT_EQ(libraries::_key("The Witcher 3"), "thewitcher3");
    EXPECT_EQ(libraries::_key("Baldur's Gate 3"), "baldursgate3");
    EXPECT_EQ(libraries::_key("Tom Clancy's Rainbow Six® Siege"), "tomclancysrainbowsixsiege");
    // Letters means ASCII letters: the Cyrillic word vanishes and the digit alone remains. A title
    // written wholly in another script therefore has an empty key, the same as no name.
    EXPECT_EQ(libraries::_key("Ведьмак 3"), "3");
    EXPECT_EQ(libraries::_key(std::nullopt), "");

    // A key that is not already in key form could never be matched.
    std::set<std::string_view> keys;
    for (const auto& a : libraries::ALIASES()) {
        // Keys are compared in the form _key produces, so applying it to a table key must change
        // nothing.
        EXPECT_EQ(libraries::_key(a.key), a.key);
        EXPECT_TRUE(keys.insert(a.key).second) << a.key;
    }
    // Pins the size of the alias table; adding or removing an alias means updating this number.
    EXPECT_EQ(keys.size(), 29u);
}

namespace {

// The source is Epic whatever the id begins with, so the gog: and xbox: cases below say nothing
// about how the source is treated.
GameEntry entry(std::string id, std::optional<long long> appid, std::string name, std::string folder)
{
    GameEntry e;
    e.id = std::move(id);
    e.source = GameSource::Epic;
    e.appid = appid;
    e.name = std::move(name);
    e.folder = std::move(folder);
    return e;
}

} // namespace

TEST(Libraries, ResolveTriesNameThenFolderThenId)
{
    struct Case {
        const char* what;
        GameEntry entry;
        bool matched;
        std::string name;
        std::optional<long long> appid;
    };
    // Each lookup step is isolated by making the earlier ones miss: "Red Dead" is no alias, so the
    // folder's last part, RDR2, decides; "FN" and "FortniteGame" both miss, so the id part
    // "Fortnite" does. That case also starts with appid 1 and ends with none, because a match
    // replaces the appid even when the alias has no appid. Without a match the name and appid stay
    // as they were.
    const Case cases[] = {
        { "name", entry("epic:Daisy", std::nullopt, "The Witcher 3", "D:\\Epic\\TW3"), true, "The Witcher 3: Wild Hunt", 292030 },
        { "folder, trailing separators ignored", entry("gog:1", std::nullopt, "Red Dead", "C:\\Games\\RDR2\\\\"), true,
            "Red Dead Redemption 2", 1174180 },
        { "id after the first colon", entry("epic:Fortnite", 1, "FN", "C:\\Epic\\FortniteGame"), true, "Fortnite",
            std::nullopt },
        { "the name wins over the folder", entry("epic:x", std::nullopt, "Control", "C:\\Games\\GTAV"), true, "Control",
            870780 },
        { "no alias", entry("xbox:Microsoft.Sunrise", std::nullopt, "Forza", "C:\\X"), false, "Forza", std::nullopt },
        { "no name and no folder", entry("epic:gta5", std::nullopt, "", ""), true, "Grand Theft Auto V", 271590 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // resolve rewrites the entry and the table is const, so it works on a copy.
        GameEntry e = c.entry;
        EXPECT_EQ(libraries::resolve(e), c.matched);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.appid, c.appid);
    }
}

TEST(Libraries, GtaVEnhancedOnlyWithItsExecutable)
{
    test::TempDir tmp;
    fs::path gtav = tmp.path() / "GTAV";
    fs::create_directories(gtav);
    GameEntry e = entry("epic:9d2d0eb64d5c44529cece33fe2a46482", std::nullopt, "GTAV", utf8::from_path(gtav));

    // The first resolve overwrites the name and appid, so it gets a copy and e stays untouched for
    // the second.
    GameEntry plain = e;
    ASSERT_TRUE(libraries::resolve(plain));
    EXPECT_EQ(plain.name, "Grand Theft Auto V");
    EXPECT_EQ(plain.appid, 271590);

    // The entry and its folder are the same as before; the presence of this file alone changes the
    // answer.
    test::write_file(gtav / "GTA5_Enhanced.exe", "MZ");
    ASSERT_TRUE(libraries::resolve(e));
    EXPECT_EQ(e.name, "Grand Theft Auto V Enhanced");
    EXPECT_EQ(e.appid, 3240220);
}

TEST(Libraries, SizeCountsTheWholeTreeButNotFolderLinks)
{
    test::TempDir tmp;
    fs::path game = tmp.path() / "game";
    fs::path elsewhere = tmp.path() / "elsewhere";
    // Sparse files: the sizes are what counts, not the blocks.
    auto sized = [](const fs::path& p, std::uintmax_t n) {
        test::write_file(p, "");
        fs::resize_file(p, n);
    };
    // 1 GiB here and 0.25 GiB two levels down give 1.25 GiB, which shows that subfolders are
    // counted.
    sized(game / "a.pak", 1073741824);
    sized(game / "data" / "deep" / "b.pak", 268435456);
    // 10 GiB outside the game: following the link would give about 11.2 instead of 1.2.
    sized(elsewhere / "huge.pak", 10737418240);
    fs::create_directory_symlink(elsewhere, game / "linked");
    // A link to nothing must neither stop the walk nor turn the sum into an error.
    fs::create_symlink(game / "missing", game / "dangling");

    // 1.25 is exact in binary, so this is a true tie; rounding halves up would give 1.3.
    EXPECT_EQ(libraries::_size_gb(utf8::from_path(game)), 1.2); // 1.25 GiB, halves to even
    EXPECT_EQ(libraries::_size_gb(utf8::from_path(tmp.path() / "none")), 0.0);
}

TEST(Libraries, EpicLaunchAddress)
{
    struct Case {
        const char* ns;
        const char* cid;
        const char* app;
        const char* url;
    };
    // The three parts are joined by colons, encoded as %3A, only when the namespace and the item
    // id are both present; if either is empty the app name stands alone. Encoding goes byte by
    // byte over UTF-8, so é becomes %C3%A9, a space becomes %20 rather than a plus, and letters,
    // digits and ~ _ . - stay as they are.
    const Case cases[] = {
        { "Alpha", "Beta", "Sugar", "com.epicgames.launcher://apps/Alpha%3ABeta%3ASugar?action=launch&silent=true" },
        { "", "Beta", "Sugar", "com.epicgames.launcher://apps/Sugar?action=launch&silent=true" },
        { "Alpha", "", "Sugar", "com.epicgames.launcher://apps/Sugar?action=launch&silent=true" },
        { "", "", "a b/é?&=%~_.-Z9", "com.epicgames.launcher://apps/a%20b%2F%C3%A9%3F%26%3D%25~_.-Z9?action=launch&silent=true" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(libraries::_epic_launch(c.ns, c.cid, c.app), c.url) << c.app;
}

TEST(Libraries, LauncherListSkipsEnginesAndMalformedItemsAlone)
{
    // The raw string keeps both backslashes for JSON, which reads each pair as one. One engine is
    // recognised by its UE_ app name, the other by its Unreal Engine folder, since its app name
    // "Other" says nothing.
    const std::string text = R"({"InstallationList": [
        {"InstallLocation": "C:\\Games\\Control", "AppName": "Calluna"},
        {"InstallLocation": "D:\\Epic Games\\UE_5.3", "AppName": "UE_5.3"},
        {"InstallLocation": "C:\\Program Files\\Epic Games\\Unreal Engine\\x", "AppName": "Other"},
        {"InstallLocation": 5, "AppName": "Bad"},
        "noise",
        {"InstallLocation": "", "AppName": "NoLocation"},
        {"InstallLocation": "C:\\Games\\Rocket\\", "AppName": "Sugar"}]})";
    std::size_t malformed = 0;
    auto games = libraries::_launcher_list(text, &malformed);
    // This list carries no titles, so the name is the last part of the folder; a trailing
    // backslash is ignored for that but kept in the folder itself. The size is absent rather than
    // 0, because it is not known.
    EXPECT_EQ(games,
        (std::vector<EpicGame> { { "Calluna", "Control", "C:\\Games\\Control", std::nullopt, "", "" },
            { "Sugar", "Rocket", "C:\\Games\\Rocket\\", std::nullopt, "", "" } }));
    // The numeric location and the bare string count as malformed; the engines and the empty
    // location are dropped without being counted.
    EXPECT_EQ(malformed, 2u);
    EXPECT_TRUE(libraries::_launcher_list("[]", &malformed).empty());
    // The counter is set by each call, not added to: it reads 1 after the 2 above, not 3. A
    // document of the wrong shape counts as one malformed item.
    EXPECT_EQ(malformed, 1u);
}

TEST(Libraries, EpicManifestRules)
{
    const std::string here = "C:\\Epic Games\\Here";
    // The folder check is passed in as a function, so the rules run without touching the disk;
    // exactly one path counts as existing.
    auto is_folder = [&](const std::string& f) { return f == here; };
    ordered_json base = { { "AppName", "Sugar" }, { "DisplayName", "Sugar Rush" }, { "InstallLocation", here },
        { "InstallSize", 3221225472u }, { "CatalogNamespace", "Alpha" }, { "CatalogItemId", "Beta" } };
    // Derives a manifest from base: a null removes the key and any other value replaces it. A
    // manifest that really holds a null therefore cannot be made this way.
    auto with = [&](ordered_json changes) {
        ordered_json m = base;
        for (auto& [k, v] : changes.items())
            if (v.is_null())
                m.erase(k);
            else
                m[k] = v;
        return m;
    };
    const EpicGame sugar { "Sugar", "Sugar Rush", here, 3221225472u, "Alpha", "Beta" };
    struct Case {
        const char* what;
        ordered_json manifest;
        std::optional<EpicGame> game;
    };
    // Categories are compared without regard to case. Plugins or assets rule an item out unless
    // games is listed as well, and unrelated categories change nothing. A named folder that is
    // missing always rules the item out, while a manifest naming no folder is dropped only if the
    // install is incomplete. A missing DisplayName falls back to the AppName, and a missing size
    // becomes 0, not an absent value.
    const Case cases[] = {
        { "a game", base, sugar },
        { "UE_ app", with({ { "AppName", "UE_5.3" } }), std::nullopt },
        { "no AppName", with({ { "AppName", nullptr } }), std::nullopt },
        { "plugins alone", with({ { "AppCategories", { "plugins" } } }), std::nullopt },
        { "assets among others", with({ { "AppCategories", { "public", "Assets" } } }), std::nullopt },
        { "games and plugins", with({ { "AppCategories", { "GAMES", "plugins" } } }), sugar },
        { "other categories only", with({ { "AppCategories", { "applications" } } }), sugar },
        { "incomplete, folder missing", with({ { "bIsIncompleteInstall", true }, { "InstallLocation", "C:\\Gone" } }),
            std::nullopt },
        { "incomplete, no folder", with({ { "bIsIncompleteInstall", true }, { "InstallLocation", nullptr } }), std::nullopt },
        { "incomplete, folder there", with({ { "bIsIncompleteInstall", true } }), sugar },
        { "complete, folder missing", with({ { "InstallLocation", "C:\\Gone" } }), std::nullopt },
        { "no folder named", with({ { "InstallLocation", nullptr } }),
            EpicGame { "Sugar", "Sugar Rush", "", 3221225472u, "Alpha", "Beta" } },
        { "no DisplayName, no size, no namespace",
            with({ { "DisplayName", nullptr }, { "InstallSize", nullptr }, { "CatalogNamespace", nullptr } }),
            EpicGame { "Sugar", "Sugar", here, 0u, "", "Beta" } },
        { "not an object", ordered_json::array({ base }), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(libraries::_epic_manifest(c.manifest, is_folder), c.game);
    }
}

namespace {

// Reads one PowerShell single-quoted literal starting at `at` the way PowerShell's tokenizer
// does: any of the five single quotes ends it, two in a row stand for the second one.
std::optional<std::string> ps_literal(const std::string& s, size_t& at)
{
    // Gives the length in bytes of the quote at i, or 0 if there is none: 1 for the ASCII quote, 3
    // for the curly ones in UTF-8. The index must not exceed the string's size, or compare throws.
    auto quote_len = [&](size_t i) -> size_t {
        if (i < s.size() && s[i] == '\'')
            return 1;
        for (const char* q : { "\u2018", "\u2019", "\u201A", "\u201B" })
            if (s.compare(i, 3, q) == 0)
                return 3;
        return 0;
    };
    size_t q = quote_len(at);
    if (!q)
        return std::nullopt;
    std::string out;
    for (size_t i = at + q; i < s.size();) {
        if (size_t n = quote_len(i)) {
            // A second quote right behind the first makes a pair, which yields one character and
            // does not end the literal. In 'a''b' the quotes at 2 and 3 are such a pair, so the
            // result is a'b.
            if (size_t m = quote_len(i + n)) {
                out += s.substr(i + n, m);
                i += n + m;
                continue;
            }
            // The position moves only on success, to the byte after the closing quote: 6 for
            // 'a''b'. An unterminated literal leaves it where it was.
            at = i + n;
            return out;
        }
        out += s[i++];
    }
    return std::nullopt;
}

} // namespace

TEST(Libraries, XboxNamesStayLiteralsInThePipeline)
{
    // The first six names must survive unchanged; several hold quotes that would end the literal
    // early if they were not doubled. The last three must disappear: a repeat of the first in
    // lower case, a name with a control character and an empty one.
    const std::vector<std::string> names
        = { "Microsoft.SunriseBaseGame", "Vorlix.O'Brien", "a''b", "curly\u2019;Stop-Computer;\u2018", "low\u201Aand\u201Bhigh",
              "'; Remove-Item C:\\ -Recurse; '", "microsoft.sunrisebasegame", "nul\x01", "" };
    std::string script = libraries::_xbox_script(names);

    EXPECT_NE(script.find("'Vorlix.O''Brien'"), std::string::npos) << script;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The first literal then begins at index 2.
    ASSERT_EQ(script.rfind("@(", 0), 0u) << script;
    size_t at = 2;
    std::vector<std::string> parsed;
    // The script is read back the way PowerShell would read it, so what is compared is the value
    // each literal stands for and not its spelling.
    for (;;) {
        auto literal = ps_literal(script, at);
        ASSERT_TRUE(literal) << script.substr(at);
        parsed.push_back(*literal);
        // at may equal the length here; indexing a string there yields a null character, which
        // also ends the loop.
        if (script[at] != ',')
            break;
        ++at;
    }
    // Each name once (package names ignore case); a name with a control character is not asked for.
    EXPECT_EQ(parsed, (std::vector<std::string> { names.begin(), names.begin() + 6 }));
    // Everything after the last literal is fixed text, so no part of a name may leak into it.
    // Get-AppxPackage treats -Name as a wildcard pattern, hence the Escape call for names with
    // brackets or asterisks.
    EXPECT_EQ(script.substr(at),
        ") | ForEach-Object { Get-AppxPackage -Name ([WildcardPattern]::Escape($_)) } | Select-Object Name, PackageFamilyName, @{Name='App'; "
        "Expression={ @((Get-AppxPackageManifest -Package $_.PackageFullName).Package.Applications.Application)[0].Id }}");

    // With no usable name, whether none was given or all were dropped, there is no script at all.
    EXPECT_EQ(libraries::_xbox_script({}), "");
    EXPECT_EQ(libraries::_xbox_script({ "bad\nname" }), "");
}

TEST(Libraries, XboxAnswersGiveLaunchAddresses)
{
    auto xbox = [](const char* pkg) {
        GameEntry e;
        e.id = std::string("xbox:") + pkg;
        e.source = GameSource::Xbox;
        e.pkg = pkg;
        return e;
    };
    std::vector<GameEntry> entries = { xbox("Microsoft.SunriseBaseGame"), xbox("Vorlix.NoApp"), xbox("Vorlix.NullApp"),
        xbox("Vorlix.NoFamily"), xbox("Vorlix.NotInstalled") };
    // Names match without regard to case. An empty or null App falls back to "Game", but without a
    // family name no address can be built. The last two items are not usable answers and must be
    // passed over without losing the rest.
    ordered_json answers = ordered_json::parse(R"([
        {"Name": "MICROSOFT.SunriseBaseGame", "PackageFamilyName": "Microsoft.SunriseBaseGame_8wekyb3d8bbwe", "App": "ForzaHorizon5"},
        {"Name": "Vorlix.NoApp", "PackageFamilyName": "Vorlix.NoApp_abc", "App": ""},
        {"Name": "Vorlix.NullApp", "PackageFamilyName": "Vorlix.NullApp_abc", "App": null},
        {"Name": "Vorlix.NoFamily", "PackageFamilyName": null, "App": "Game"},
        "noise", {"Name": 5}])");

    libraries::_xbox_match(entries, answers);

    const std::optional<std::string> expected[] = { "shell:AppsFolder\\Microsoft.SunriseBaseGame_8wekyb3d8bbwe!ForzaHorizon5",
        "shell:AppsFolder\\Vorlix.NoApp_abc!Game", "shell:AppsFolder\\Vorlix.NullApp_abc!Game", std::nullopt, std::nullopt };
    // The expected values are in the order of the entries, which get their addresses in place; the
    // one that had no answer keeps none.
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(entries[i].launch_url, expected[i]) << entries[i].pkg;
}

TEST(Libraries, ArtNamesStayInsideTheFolder)
{
    struct Case {
        const char* name;
        std::vector<std::string> segments;  // empty: refused
    };
    // Both kinds of slash separate segments, and the extension is compared without regard to case.
    // Refused are parent steps, rooted, network and drive paths, empty segments, control
    // characters and extensions that are no picture. Segments ending in a dot or space are refused
    // as well, because Windows drops those characters and would open a different name.
    const Case cases[] = {
        { "Logo.png", { "Logo.png" } },
        { "Assets/Sub\\Logo.JPEG", { "Assets", "Sub", "Logo.JPEG" } },
        { "", {} },
        { "..\\Logo.png", {} },
        { "Assets\\..\\..\\Logo.png", {} },
        { "... \\Logo.png", {} },
        { "/etc/Logo.png", {} },
        { "\\\\host\\share\\Logo.png", {} },
        { "C:Logo.png", {} },
        { "Assets\\\\Logo.png", {} },
        { "Logo.png.", {} },
        { "Logo.exe", {} },
        { "Lo\ngo.png", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = libraries::_art_segments(c.name);
        // A refusal and an empty list look the same here, so this comparison cannot tell them
        // apart.
        EXPECT_EQ(got.value_or(std::vector<std::string> {}), c.segments);
    }
}

TEST(Libraries, XboxConfigIdentityAndDisplayName)
{
    using libraries::XboxConfig;
    struct Case {
        const char* what;
        const char* text;
        std::optional<XboxConfig> config;
    };
    // Without an Identity that has a non-empty Name there is no config at all, while a missing
    // display name only leaves that field unset. IdentityHelper shows that the tag name must match
    // in full, not just its beginning. In the last case the 480 and 150 logos, the store logo and
    // the 44 logo are all refused, so the third field stays empty; the splash is refused too, and
    // the wide logo takes its place in the fourth.
    const Case cases[] = {
        { "typical",
            "<?xml version=\"1.0\"?>\r\n<Game configVersion=\"1\">\r\n  <Identity PublisherName=\"x\" Name=\"Microsoft.Sunrise\" "
            "Version=\"1.0\"/>\r\n  <ShellVisuals DefaultDisplayName=\"Forza &amp; Co\" "
            "PublisherDisplayName=\"Xbox\"/>\r\n</Game>",
            XboxConfig { "Microsoft.Sunrise", "Forza & Co", "", "" } },
        { "first Identity element only, single quotes",
            "<IdentityHelper Name=\"no\"/><Identity\n Name='First'/><Identity Name=\"Second\"/>",
            XboxConfig { "First", std::nullopt, "", "" } },
        { "Name only inside the Identity tag", "<Identity Version=\"1\"/><Other Name=\"no\"/>", std::nullopt },
        { "no Identity", "<Game><ShellVisuals DefaultDisplayName=\"X\"/></Game>", std::nullopt },
        { "empty Name", "<Identity Name=\"\"/>", std::nullopt },
        { "a resource reference names nothing", "<Identity Name=\"P\"/><ShellVisuals DefaultDisplayName=\"ms-resource:GameName\"/>",
            XboxConfig { "P", std::nullopt, "", "" } },
        { "display name anywhere, before the identity", "<A DefaultDisplayName=\"Halo &#x2014; MCC\"/><Identity Name=\"H\"/>",
            XboxConfig { "H", "Halo \u2014 MCC", "", "" } },
        { "the largest square logo and the splash, in the package's own spelling",
            "<Identity Name=\"P\"/><ShellVisuals StoreLogo=\"StoreLogo.png\" Square150x150Logo=\"Assets\\Logo 150.PNG\" "
            "SplashScreenImage=\"Splash&amp;Screen.jpg\"/>",
            XboxConfig { "P", std::nullopt, "Assets\\Logo 150.PNG", "Splash&Screen.jpg" } },
        { "names that could leave the folder or are no picture are passed over",
            "<Identity Name=\"P\"/><ShellVisuals Square480x480Logo=\"..\\..\\x.png\" Square150x150Logo=\"C:\\x.png\" "
            "StoreLogo=\"logo.exe\" Square44x44Logo=\"a/./b.png\" SplashScreenImage=\"\\\\server\\s.png\" "
            "Wide310x150Logo=\"wide.png\"/>",
            XboxConfig { "P", std::nullopt, "", "wide.png" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(libraries::_xbox_config(c.text), c.config);
    }
}

TEST(Libraries, NothingIsLookedForOffWindows)
{
    test::FakePlatform fake;
    // The registry, environment and PowerShell are all filled in below, so empty results can come
    // only from this flag.
    fake.windows = false;
    fake.environment["ProgramData"] = "C:\\ProgramData";
    std::string gog = std::string(libraries::GOG_KEY) + "\\1423049311";
    fake.set(Hive::LocalMachine, gog, "gameName", RegData::sz("Cyberpunk 2077"));
    fake.set(Hive::LocalMachine, gog, "path", RegData::sz("C:\\Games\\Cyberpunk 2077"));
    fake.set(
        Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\fivem", "DisplayName", RegData::sz("FiveM"));
    fake.on_powershell("", "[{\"Name\": \"x\"}]");

    EXPECT_TRUE(libraries::all_other().empty());
    EXPECT_TRUE(libraries::_epic_dirs().empty());
    EXPECT_TRUE(libraries::_uninstall_entries().empty());
    EXPECT_TRUE(fake.commands.empty());

    // The same registry on Windows does give the GOG game, so the test above can fail.
    fake.windows = true;
    auto games = libraries::gog_games();
    ASSERT_EQ(games.size(), 1u);
    // Compared as text, so the order of the keys is pinned too. The launch address is built from
    // the registry key's last part, and the size is 0.0 because the folder does not exist.
    EXPECT_EQ(server::game_json(games[0]).dump(),
        R"({"id":"gog:1423049311","source":"gog","appid":null,"name":"Cyberpunk 2077","folder":"C:\\Games\\Cyberpunk 2077",)"
        R"("launch_url":"goggalaxy://openGameView/1423049311","size_gb":0.0,"exe_hint":null})");
}

TEST(Libraries, RolePlayLauncherIsNeverItsUninstaller)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    // Pointing this at the temporary directory keeps launchers installed on the test machine out
    // of the result.
    fake.environment["LOCALAPPDATA"] = tmp.str();
    fs::path folder = tmp.path() / "Majestic";
    test::write_file(folder / "unins000.exe", "MZ");
    test::write_file(folder / "Majestic Launcher.exe", "MZ");
    test::write_file(tmp.path() / "RAGE" / "ragemp_v.exe", "MZ");
    test::write_file(tmp.path() / "RAGE" / "uninstall.exe", "MZ");
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // The icon names the uninstaller: the install folder's launcher is taken instead.
    fake.set(Hive::CurrentUser, key + "majestic", "DisplayName", RegData::sz("Majestic RP"));
    // Icon values in the registry may be quoted and end in an icon index; both have to be removed
    // before the file name can be judged.
    fake.set(Hive::CurrentUser, key + "majestic", "DisplayIcon", RegData::sz("\"" + (folder / "unins000.exe").string() + "\",0"));
    fake.set(Hive::CurrentUser, key + "majestic", "InstallLocation", RegData::sz(folder.string()));
    // No icon: the folder's first executable that is no uninstaller, whatever the listing order.
    fake.set(Hive::CurrentUser, key + "rage", "DisplayName", RegData::sz("RAGE Multiplayer"));
    fake.set(Hive::CurrentUser, key + "rage", "InstallLocation", RegData::sz((tmp.path() / "RAGE").string()));

    std::map<std::string, std::optional<std::string>> hints;
    for (const auto& g : libraries::rp_games())
        hints[g.id] = g.exe_hint;
    // A game that was not found gets an empty hint from operator[], which fails the comparison
    // instead of throwing.
    EXPECT_EQ(hints["rp:majestic"], "Majestic Launcher.exe");
    EXPECT_EQ(hints["rp:ragemp"], "ragemp_v.exe");
}
