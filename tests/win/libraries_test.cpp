// The other launchers' games found in installations laid out inside the Wine prefix: the
// fixture tree tests/win/fixtures/libraries (C\ copied to C:\, LOCALAPPDATA\ to a temporary
// %LOCALAPPDATA%) and its registry.reg, imported with Wine's reg.exe.
// processes.h before <windows.h>: it declares a constant that windows.h defines as a macro.
#include "core/games/libraries.h"
#include "core/base/processes.h"
#include "server/games/json.h"
#include "win_support.h"

#include <algorithm>
#include <map>

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

// The fixture folder as Wine sees the source tree: Z: is the Unix root.
std::string fixture_dir()
{
    std::string here = __FILE__;
    // Done before the cut, so that looking for a backslash alone finds the last separator.
    std::replace(here.begin(), here.end(), '/', '\\');
    return "Z:" + here.substr(0, here.rfind('\\')) + "\\fixtures\\libraries";
}

// Adds a file that brings the folder tree to exactly `total` bytes, without writing them (a
// sparse file on Linux), so that a measured size can sit on a rounding half.
void fill_to(const std::string& folder, const std::string& name, LONGLONG total)
{
    namespace fs = std::filesystem;
    // Takes off what the tree already holds, so total ends up as the length of the new file: with
    // 1000 bytes present, 805306368 leaves 805305368. The tree must not be larger than the target,
    // or the position turns negative and the call below fails.
    for (const auto& e : fs::recursive_directory_iterator(utf8::to_path(folder)))
        if (e.is_regular_file())
            total -= static_cast<LONGLONG>(e.file_size());
    std::string path = folder + "\\" + name;
    // Creates the file but no folders, so the folder has to exist already.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    LARGE_INTEGER at;
    at.QuadPart = total;
    // Moving the pointer past the end changes nothing by itself; SetEndOfFile then makes the file
    // that long.
    EXPECT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h)) << path;
    CloseHandle(h);
}

// The fixture installations for one test. Everything it adds is removed afterwards: for
// every file and registry key, the outermost part that did not exist before.
class OtherLaunchers : public ::testing::Test {
protected:
    // The order matters: the old variable is saved before it is changed, missing keys are noted
    // before the import creates them, and the folders are copied before fill_to measures and fills
    // them.
    void SetUp() override
    {
        m_old_local = env("LOCALAPPDATA");
        set_env("LOCALAPPDATA", m_local.str());
        copy_tree(fixture_dir() + "\\C", "C:");
        copy_tree(fixture_dir() + "\\LOCALAPPDATA", m_local.str());

        std::string reg = read_file(fixture_dir() + "\\registry.reg");
        ASSERT_FALSE(reg.empty()) << "no fixture at " << fixture_dir();
        // Each section of the .reg file starts with a bracket at the start of a line. Searching
        // for the line break with it keeps brackets inside values from being taken for keys.
        for (size_t at = reg.find("\n["); at != std::string::npos; at = reg.find("\n[", at + 1)) {
            // Skips the line break and the bracket and stops before the closing one, so
            // "\n[HKEY_CURRENT_USER\Software\X]" gives HKEY_CURRENT_USER\Software\X.
            std::string key = reg.substr(at + 2, reg.find(']', at) - at - 2);
            size_t cut = key.find('\\');
            // The part before the first backslash is the root and the rest is the path below it. A
            // root other than HKEY_LOCAL_MACHINE is taken as HKEY_CURRENT_USER.
            watch_key(key.substr(0, cut) == "HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.substr(cut + 1));
        }
        auto imported = system::run("reg import \"" + fixture_dir() + "\\registry.reg\"");
        ASSERT_EQ(imported.code, 0) << imported.output;

        // Measured sizes: exactly 0.75 and 1.25 GiB, halves that go to the even neighbour.
        fill_to("C:\\VorlixFixtures\\The Witcher 3", "content.bundle", 805306368);
        fill_to("C:\\XboxGames\\Forza Horizon 5\\Content", "media.pak", 1342177280);
        // Exactly 1.5 GiB, which needs no rounding.
        fill_to("C:\\VorlixFixtures\\GOG\\Cyberpunk 2077", "archive.bin", 1610612736);
    }

    // Also runs when SetUp stopped at an assertion, and then removes what had been noted up to
    // that point.
    void TearDown() override
    {
        // The same missing parent can be in the list several times, once for each section below
        // it. The first deletion takes the whole tree and the later ones find nothing, which is
        // fine.
        for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it)
            RegDeleteTreeW(it->first, wide(it->second).c_str());
        std::error_code ec;
        // Goes backwards because a folder noted later can lie inside one noted earlier. The error
        // code keeps a failed removal from throwing and skipping the rest.
        for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it)
            std::filesystem::remove_all(utf8::to_path(*it), ec);
        set_env("LOCALAPPDATA", m_old_local);
    }

    const std::string& local() const { return m_local.str(); }

private:
    // Walks down the path and notes the first part that does not exist. It must run before the
    // file is written, since the write creates the folders. If C:\Epic Games is missing, that
    // folder is noted for C:\Epic Games\GTAV\x; a file that already exists is not noted at all.
    void note_new(const std::string& path)
    {
        // Starts behind "C:\", so the drive itself is never a candidate for removal.
        for (size_t cut = path.find('\\', 3);; cut = path.find('\\', cut + 1)) {
            std::string prefix = path.substr(0, cut);
            if (!exists(prefix)) {
                if (std::find(m_paths.begin(), m_paths.end(), prefix) == m_paths.end())
                    m_paths.push_back(prefix);
                return;
            }
            // No further backslash means that the prefix was the whole path, and it exists.
            if (cut == std::string::npos)
                return;
        }
    }

    void copy_tree(const std::string& from, const std::string& to)
    {
        namespace fs = std::filesystem;
        for (const auto& e : fs::recursive_directory_iterator(utf8::to_path(from))) {
            if (!e.is_regular_file())
                continue;
            // The tail after the source folder begins with a backslash, which is why the target is
            // given as "C:" without one.
            std::string target = to + utf8::from_path(e.path()).substr(from.size());
            note_new(target);
            write_file(target, read_file(utf8::from_path(e.path())));
        }
    }

    // Does for registry keys what note_new does for files: for Software\A\B it tries Software,
    // then Software\A, then the whole path, and notes the first that is missing. Deleting that one
    // later removes everything below it.
    void watch_key(HKEY root, const std::string& path)
    {
        for (size_t cut = path.find('\\');; cut = path.find('\\', cut + 1)) {
            std::string prefix = path.substr(0, cut);
            if (!key_exists(root, prefix)) {
                m_keys.emplace_back(root, prefix);
                return;
            }
            if (cut == std::string::npos)
                return;
        }
    }

    static bool key_exists(HKEY root, const std::string& path)
    {
        HKEY key = nullptr;
        // Names the 64-bit view, so that the answer does not depend on how the test is built.
        if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // Destroyed after TearDown, so LOCALAPPDATA no longer points to the folder by then.
    TempDir m_local;
    std::string m_old_local;
    std::vector<std::string> m_paths;
    std::vector<std::pair<HKEY, std::string>> m_keys;
};

// emplace keeps the first entry for an id and drops a repeated one. A map smaller than the list
// therefore means that a game was listed twice.
std::map<std::string, json> by_id(const json& entries)
{
    std::map<std::string, json> out;
    for (const auto& e : entries)
        out.emplace(e["id"].get<std::string>(), e);
    return out;
}

// The map is sorted, so the expected lists have to be in byte order: digits before capitals,
// whatever order the games were found in.
std::vector<std::string> ids(const std::map<std::string, json>& entries)
{
    std::vector<std::string> out;
    for (const auto& [id, e] : entries)
        out.push_back(id);
    return out;
}

// A single object and not an array, which is what ConvertTo-Json writes for one result. The launch
// address is the family name, an exclamation mark and App.
const json FORZA_ANSWER = { { "Name", "Microsoft.SunriseBaseGame" },
    { "PackageFamilyName", "Microsoft.SunriseBaseGame_8wekyb3d8bbwe" }, { "App", "ForzaHorizon5" } };

} // namespace

TEST_F(OtherLaunchers, EpicListsEachGameOnceAfterItsSkipRules)
{
    EXPECT_EQ(libraries::_epic_dirs(),
        (std::vector<std::string> {
            "c:\\programdata\\epic\\EpicGamesLauncher\\Data\\Manifests", "C:\\VorlixFixtures\\EpicData\\Manifests" }));

    // Collects what the scan reports. Entries that are skipped by rule must stay silent, so only
    // the manifest that cannot be parsed may appear here.
    std::vector<std::string> reports;
    json list = server::games_json(libraries::epic_games([&](const std::string& m) { reports.push_back(m); }));
    ASSERT_EQ(reports.size(), 1u) << "only the broken manifest is reported";
    EXPECT_NE(reports[0].find("broken.item"), std::string::npos) << reports[0];
    auto games = by_id(list);
    // Stops here on a duplicate, because the map below would hide it.
    ASSERT_EQ(games.size(), list.size()) << "an app listed twice: " << list.dump();
    // Not listed: UE_5.3, the plugin, the incomplete install without its folder, the manifest
    // whose folder is gone, the broken manifest, notes.txt, SUGAR again from the second
    // folder, the launcher list's engine and duplicate, and the folders Launcher and NoStore.
    EXPECT_EQ(ids(games),
        (std::vector<std::string> { "epic:9d2d0eb64d5c44529cece33fe2a46482", "epic:Cafe", "epic:FallGuys", "epic:Half",
            "epic:Rocket", "epic:Sugar", "epic:Witcher3App" }));

    // Found by its manifest and by the folder scan: the manifest's entry, its size as given.
    EXPECT_EQ(games["epic:Sugar"].dump(),
        R"({"id":"epic:Sugar","source":"epic","appid":null,"name":"Sugar Rush","folder":"C:\\Epic Games\\Sugar",)"
        R"("launch_url":"com.epicgames.launcher://apps/Alpha%3ABeta%3ASugar?action=launch&silent=true","size_gb":3.0})");
    EXPECT_EQ(games["epic:9d2d0eb64d5c44529cece33fe2a46482"]["folder"], "C:\\Epic Games\\GTAV");
    EXPECT_EQ(games["epic:9d2d0eb64d5c44529cece33fe2a46482"]["size_gb"], 0.0) << "InstallSize 0 is not measured";
    // A byte-order mark before the JSON, a byte that is no UTF-8 dropped.
    EXPECT_EQ(games["epic:Cafe"]["name"], "Caf Гонки");
    // The game stays listed although it has no folder.
    EXPECT_EQ(games["epic:Cafe"]["folder"], "");
    // Three ids are joined with colons, and each colon is percent-encoded as %3A.
    EXPECT_EQ(games["epic:Cafe"]["launch_url"], "com.epicgames.launcher://apps/ns%3Acid%3ACafe?action=launch&silent=true");
    EXPECT_EQ(games["epic:Half"]["size_gb"], 1.0);

    // This entry has only the app name for its address, and its folder keeps the closing
    // backslash. The size is measured: 805306368 bytes are 0.75 GiB, halfway between 0.7 and 0.8,
    // and the even digit wins.
    EXPECT_EQ(games["epic:Witcher3App"].dump(),
        R"({"id":"epic:Witcher3App","source":"epic","appid":null,"name":"The Witcher 3",)"
        R"("folder":"C:\\VorlixFixtures\\The Witcher 3\\",)"
        R"("launch_url":"com.epicgames.launcher://apps/Witcher3App?action=launch&silent=true","size_gb":0.8})");
    // The last part of the folder path serves as the name here. The readable title comes only with
    // the aliases in all_other().
    EXPECT_EQ(games["epic:FallGuys"]["name"], "FallGuys");
    EXPECT_EQ(games["epic:FallGuys"]["folder"], "C:\\Epic Games\\FallGuys");
    EXPECT_EQ(games["epic:FallGuys"]["size_gb"], 0.0);
}

TEST_F(OtherLaunchers, GogNeedsNameAndPath)
{
    json games = server::games_json(libraries::gog_games());
    ASSERT_EQ(games.size(), 2u) << games.dump();
    auto found = by_id(games);
    // The address is made from the id in the registry, and the 1610612736 bytes laid out in SetUp
    // measure as 1.5.
    EXPECT_EQ(found["gog:1423049311"].dump(),
        R"({"id":"gog:1423049311","source":"gog","appid":null,"name":"Cyberpunk 2077",)"
        R"("folder":"C:\\VorlixFixtures\\GOG\\Cyberpunk 2077","launch_url":"goggalaxy://openGameView/1423049311",)"
        R"("size_gb":1.5,"exe_hint":"C:\\VorlixFixtures\\GOG\\Cyberpunk 2077\\bin\\x64\\Cyberpunk2077.exe"})");
    EXPECT_EQ(found["gog:1207664643"]["size_gb"], 0.0) << "a folder that is gone measures 0";
    // operator[] on a json that is not const gives null for a missing key as well, so this holds
    // whether the key is null or left out.
    EXPECT_EQ(found["gog:1207664643"]["exe_hint"], nullptr);
}

TEST_F(OtherLaunchers, XboxAsksPowerShellOnceForEveryPackage)
{
    Stubs stubs;
    stubs.rules("powershell", json::array({ { { "match", "Get-AppxPackage" }, { "stdout", FORZA_ANSWER.dump() + "\r\n" } } }));

    // Kept as game objects too, because xbox_art further down needs them and not their JSON.
    auto found = libraries::xbox_games();
    auto games = by_id(server::games_json(found));

    EXPECT_EQ(ids(games), (std::vector<std::string> { "xbox:Microsoft.SunriseBaseGame", "xbox:Vorlix.O'Brien" }));
    // The 1342177280 bytes are 1.25 GiB, halfway between 1.2 and 1.3, and the even digit gives
    // 1.2. The launch address joins the two fields of the stub's answer.
    EXPECT_EQ(games["xbox:Microsoft.SunriseBaseGame"].dump(),
        R"({"id":"xbox:Microsoft.SunriseBaseGame","source":"xbox","appid":null,"name":"Forza Horizon 5",)"
        R"("folder":"C:\\XboxGames\\Forza Horizon 5\\Content",)"
        R"("launch_url":"shell:AppsFolder\\Microsoft.SunriseBaseGame_8wekyb3d8bbwe!ForzaHorizon5","size_gb":1.2,)"
        R"("pkg":"Microsoft.SunriseBaseGame"})");
    // No DisplayName: the folder above Content names it; no answer: no launch address.
    EXPECT_EQ(games["xbox:Vorlix.O'Brien"]["name"], "Quote Test");
    EXPECT_EQ(games["xbox:Vorlix.O'Brien"]["launch_url"], nullptr);
    // Its package names a logo that exists only at a scale: that file is its cover. Forza's
    // names pictures that are not in its folder: no cover.
    EXPECT_EQ(games["xbox:Vorlix.O'Brien"]["cover"], "/api/art/xbox%3AVorlix.O%27Brien/cover");
    for (const auto& g : found)
        if (g.pkg == "Vorlix.O'Brien") {
            // The cover is the file that is really on disk, with the scale in its name.
            EXPECT_EQ(libraries::xbox_art(g, libraries::ArtKind::Cover),
                "C:\\XboxGames\\Quote Test\\Content\\Assets\\Logo.scale-200.png");
            EXPECT_EQ(libraries::xbox_art(g, libraries::ArtKind::Hero), std::nullopt);
        }

    auto calls = stubs.calls();
    // One start of PowerShell has to serve both packages.
    ASSERT_EQ(calls.size(), 1u);
    std::string script = calls[0]["script"].get<std::string>();
    EXPECT_NE(script.find("'Microsoft.SunriseBaseGame'"), std::string::npos) << script;
    // Inside a single-quoted PowerShell string an apostrophe is written twice. Left single, the
    // one in this name would end the string and break the script.
    EXPECT_NE(script.find("'Vorlix.O''Brien'"), std::string::npos) << script;
    // Get-AppxPackage reads -Name as a wildcard pattern, so each name is escaped to stand for
    // itself.
    EXPECT_NE(script.find(") | ForEach-Object { Get-AppxPackage -Name ([WildcardPattern]::Escape($_)) } | Select-Object Name, PackageFamilyName, "),
        std::string::npos)
        << script;
}

TEST_F(OtherLaunchers, XboxWithoutAnAnswerHasNoLaunchAddress)
{
    Stubs stubs;
    // The empty match text ties the rule to no wording in the script. The answer is an error text
    // and exit code 1, with nothing on the standard output.
    stubs.rules("powershell", json::array({ { { "match", "" }, { "stderr", "Get-AppxPackage : failed" }, { "exit", 1 } } }));
    for (const auto& e : server::games_json(libraries::xbox_games()))
        EXPECT_EQ(e["launch_url"], nullptr) << e["id"];
    // A failed query is not tried again.
    EXPECT_EQ(stubs.calls().size(), 1u);
}

TEST_F(OtherLaunchers, RolePlayLaunchersByKnownPathRagePathAndUninstallEntries)
{
    json games = server::games_json(libraries::rp_games());

    // Kept as a list and not through by_id, because the order of the launchers is part of what is
    // checked.
    std::vector<std::string> order;
    for (const auto& e : games)
        order.push_back(
            e["id"].get<std::string>() + " " + e["folder"].get<std::string>() + " " + e["exe_hint"].get<std::string>());
    EXPECT_EQ(order,
        (std::vector<std::string> {
            // DisplayIcon in quotes with ",0" after it
            "rp:majestic C:\\VorlixFixtures\\Majestic Majestic Launcher.exe",
            // the icon is no .exe: the install folder's first executable that is not an uninstaller
            "rp:gta5rp C:\\VorlixFixtures\\GTA5RP GTA5RP Launcher.exe",
            "rp:ragemp C:\\VorlixFixtures\\RAGE MP ragemp_v.exe",
            "rp:fivem " + local() + "\\FiveM FiveM.exe",
        }));
    auto fivem = by_id(games)["rp:fivem"];
    // The folder is a temporary one, so its path goes through dump() to get the same doubled
    // backslashes as in the entry. There is no launch_url key at all.
    EXPECT_EQ(fivem.dump(),
        R"({"id":"rp:fivem","source":"rp","appid":271590,"name":"FiveM","folder":)" + json(local() + "\\FiveM").dump()
            + R"(,"size_gb":0.0,"exe_hint":"FiveM.exe","gta":true})");

    auto uninstall = libraries::_uninstall_entries();
    auto radmir = std::find_if(uninstall.begin(), uninstall.end(), [](const auto& u) { return u.display_name == "Radmir RP"; });
    // Without this the missing Radmir launcher above could just mean that its registry entry was
    // never read.
    ASSERT_NE(radmir, uninstall.end()) << "the Radmir entry is there but yields no executable";
    EXPECT_EQ(radmir->install_location, "C:\\VorlixFixtures\\Radmir");
}

TEST_F(OtherLaunchers, AllOtherInSourceOrderWithAliasesResolved)
{
    Stubs stubs;
    stubs.rules("powershell", json::array({ { { "match", "Get-AppxPackage" }, { "stdout", FORZA_ANSWER.dump() } } }));

    json all = server::games_json(libraries::all_other());

    // Takes a source only when it differs from the one before, so epic, epic, gog becomes epic,
    // gog. If the sources were mixed, one would appear twice and the comparison would fail.
    std::vector<std::string> sources;
    for (const auto& e : all)
        if (sources.empty() || sources.back() != e["source"])
            sources.push_back(e["source"].get<std::string>());
    EXPECT_EQ(sources, (std::vector<std::string> { "epic", "gog", "xbox", "rp" }));

    auto games = by_id(all);
    struct Case {
        const char* id;
        const char* name;
        json appid;
    };
    // Known games get their full title and appid: "FallGuys" from the single scan becomes "Fall
    // Guys" with 1097150. Sugar Rush and Forza have no appid and keep the name they were found
    // with.
    const Case cases[] = {
        { "epic:9d2d0eb64d5c44529cece33fe2a46482", "Grand Theft Auto V Enhanced", 3240220 },
        { "epic:Witcher3App", "The Witcher 3: Wild Hunt", 292030 },
        { "epic:FallGuys", "Fall Guys", 1097150 },
        { "epic:Rocket", "Rocket League", 252950 },
        { "epic:Sugar", "Sugar Rush", nullptr },
        { "gog:1423049311", "Cyberpunk 2077", 1091500 },
        { "xbox:Microsoft.SunriseBaseGame", "Forza Horizon 5", nullptr },
        { "rp:fivem", "FiveM", 271590 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Needed before the reads, since operator[] on the map would add an empty entry for an
        // unknown id.
        ASSERT_TRUE(games.contains(c.id));
        EXPECT_EQ(games[c.id]["name"], c.name);
        EXPECT_EQ(games[c.id]["appid"], c.appid);
    }
    // Resolving the names must not touch the launch address.
    EXPECT_EQ(games["xbox:Microsoft.SunriseBaseGame"]["launch_url"],
        "shell:AppsFolder\\Microsoft.SunriseBaseGame_8wekyb3d8bbwe!ForzaHorizon5");
}
