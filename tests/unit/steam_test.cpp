#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/journal/journal.h"
#include "core/games/steam.h"
#include "platform/utf8.h"
#include "server/games/json.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using platform::Hive;
using platform::RegData;

namespace {

// Shaped like a manifest Steam writes: tabs, nested blocks, a second "name" further down
// and a path value with its backslashes escaped.
const std::string ACF = R"acf("AppState"
{
	"appid"		"730"
	"Universe"		"1"
	"LauncherPath"		"C:\\Program Files (x86)\\Steam\\steam.exe"
	"name"		"Counter-Strike 2"
	"StateFlags"		"4"
	"installdir"		"Counter-Strike Global Offensive"
	"SizeOnDisk"		"35433480192"
	"InstalledDepots"
	{
		"2347770"
		{
			"manifest"		"1537406131154409823"
			"size"		"1034427098"
		}
	}
	"UserConfig"
	{
		"name"		"Counter-Strike 2 (user)"
		"language"		"english"
	}
}
)acf";

const std::string VDF = "\"libraryfolders\"\r\n{\r\n"
                        "\t\"0\"\r\n\t{\r\n"
                        "\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\r\n"
                        "\t\t\"label\"\t\t\"\"\r\n"
                        "\t\t\"apps\"\r\n\t\t{\r\n\t\t\t\"228980\"\t\t\"292413512\"\r\n\t\t}\r\n"
                        "\t}\r\n"
                        "\t\"1\"\r\n\t{\r\n"
                        "\t\t\"Path\"\t\t\"E:\\\\Ignored\"\r\n"
                        "\t\t\"path\"\r\n\t\t\"D:\\\\Games\\\\\\\\SteamLibrary\\\\\"\r\n"
                        "\t}\r\n"
                        "}\r\n";

std::string manifest(const std::string& body)
{
    return "\"AppState\"\n{\n" + body + "}\n";
}

void put(const std::filesystem::path& p, size_t bytes)
{
    test::write_file(p, std::string(bytes, 'x'));
}

} // namespace

TEST(SteamKv, FirstQuotedPairIgnoringKeyCase)
{
    struct Case {
        std::string text, key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        { ACF, "appid", "730" },
        { ACF, "APPID", "730" },
        { ACF, "sizeondisk", "35433480192" },
        { ACF, "LauncherPath", "C:\\Program Files (x86)\\Steam\\steam.exe" }, // escapes undone
        { ACF, "name", "Counter-Strike 2" }, // the first of two
        { ACF, "2347770", std::nullopt }, // a block, not a value
        { ACF, "InstalledDepots", std::nullopt },
        { ACF, "id", std::nullopt }, // inside "appid"
        { ACF, "install", std::nullopt }, // the start of "installdir"
        { ACF, "missing", std::nullopt },
        { VDF, "label", "" },
        { VDF, "228980", "292413512" }, // keys are found at any depth
        { VDF, "PATH", "C:\\Program Files (x86)\\Steam" },
        { "\"name\"\r\n\t\t\"Line breaks\"", "name", "Line breaks" },
        { "\"appid\"\"730\"", "appid", std::nullopt }, // no blank between
        { "\"name\" \"Say \\\"hi\\\"\"", "name", "Say \"hi\"" }, // an escaped quote does not end a value
        { "\"name\" \"AC\\\\DC Rocks\"", "name", "AC\\DC Rocks" },
        { "\"name\" \"The \\\\\"", "name", "The \\" }, // an escaped backslash before the closing quote
        { "\"name\" \"a\\tb\\x\"", "name", "a\tb\\x" },
        { "\"name\" \"x\" \"name\" \"y\"", "name", "x" },
        // Not a tree: a value equal to the key, followed by a quoted text, is a match too.
        { "\"title\" \"name\"\n\"installdir\" \"game\"\n\"name\" \"Real\"", "name", "installdir" },
        { "\"name\" \"unterminated", "name", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " in " + c.text.substr(0, 40));
        EXPECT_EQ(steam::_kv(c.text, c.key), c.value);
    }
}

TEST(SteamLibraries, PathValuesOfTheVdf)
{
    // Only the lower-case key counts; doubled backslashes become single ones, then the
    // path is normalised (repeated and trailing separators go).
    EXPECT_EQ(
        steam::_library_paths(VDF), (std::vector<std::string> { "C:\\Program Files (x86)\\Steam", "D:\\Games\\SteamLibrary" }));
    EXPECT_EQ(steam::_library_paths("\"path\" \"\\\\\\\\nas\\\\steam\""), std::vector<std::string> { "\\\\nas\\steam" })
        << "a network path keeps its leading pair";
    EXPECT_EQ(steam::_library_paths("\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1700000000\"\n\t\"1\"\t\"D:\\\\SteamLibrary\"\n"
                                    "\t\"2\"\t\"\\\\\\\\nas\\\\lib\"\n}\n"),
        (std::vector<std::string> { "D:\\SteamLibrary", "\\\\nas\\lib" }))
        << "the old numbered form is read";
    EXPECT_TRUE(steam::_library_paths("\"apps\" { \"228980\" \"292413512\" }").empty()) << "numbered values that are no paths";
}

TEST(SteamRoots, FolderOfSteamExeInRegistryValues)
{
    struct Case {
        std::string value, root;
    };
    const Case cases[] = {
        { "c:/program files (x86)/steam", "c:/program files (x86)/steam" }, // SteamPath: a folder, taken whole
        { "C:\\Program Files (x86)\\Steam", "C:\\Program Files (x86)\\Steam" }, // InstallPath
        { "\"C:\\Program Files (x86)\\Steam\\steam.exe\" -- \"%1\"", "C:\\Program Files (x86)\\Steam" }, // shell command
        { "D:\\Steam\\STEAM.EXE -silent", "D:\\Steam" },
        { "run \"E:\\My Steam\\steam.exe\"", "E:\\My Steam" }, // the run may not cross a quote
        { "C:\\a\\steam.exe\\b\\steam.exe", "C:\\a" }, // the shortest run
        { "\\steam.exe", "\\steam.exe" }, // no folder before it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(steam::_root_candidate(c.value), c.root);
    }
}

TEST(SteamRoots, NothingOffWindows)
{
    test::FakePlatform fake;
    fake.windows = false;
    fake.set(Hive::CurrentUser, "Software\\Valve\\Steam", "SteamPath", RegData::sz("c:/steam"));
    EXPECT_TRUE(steam::_drives().empty());
    EXPECT_TRUE(steam::steam_roots().empty());
    EXPECT_EQ(steam::steam_path(), std::nullopt);
    steam::RootCache roots;
    EXPECT_EQ(steam::local_image(roots, 730, "cover"), std::nullopt);
}

TEST(SteamGames, SkipRulesAndEntries)
{
    test::TempDir dir;
    auto lib = dir.str() + "/lib";
    auto apps = dir.path() / "lib" / "steamapps";
    struct App {
        const char* appid;
        const char* name;
    };
    const App manifests[] = {
        { "228980", "Steamworks Common Redistributables" },
        { "1628350", "Ordinary Name" }, // its appid is skipped whatever the name
        { "1493710", "Proton Experimental" },
        { "1070", "Wallpaper Engine" },
        { "1071", "My SDK Tools" }, // upper case in the name
        { "1072", "Tinysdkgame" }, // any part of the name
        { "1073", "Counter-Strike 2 Dedicated Server" },
        { "1074", "Portal 2" },
        { "1075", "ЖИВОЙ МИР" },
    };
    for (const auto& a : manifests)
        test::write_file(apps / ("appmanifest_" + std::string(a.appid) + ".acf"),
            manifest("\"appid\" \"" + std::string(a.appid) + "\"\n\"name\" \"" + a.name + "\"\n"));
    test::write_file(
        apps / "appmanifest_9.acf", manifest("\"appid\" \"9\"\n\"installdir\" \"Nine\"\n\"SizeOnDisk\" \"1342177280\"\n"));
    test::write_file(apps / "APPMANIFEST_10.ACF", manifest("\"appid\" \" 10 \"\n\"name\" \"\"\n"));
    test::write_file(apps / "appmanifest_11.acf.bak", manifest("\"appid\" \"11\"\n"));
    test::write_file(apps / "appmanifest_9 - копия.acf", manifest("\"appid\" \"9\"\n\"name\" \"A Copy\"\n"));
    test::write_file(apps / "appmanifest_.acf", manifest("\"appid\" \"13\"\n"));
    test::write_file(apps / "appmanifest_14.acf", ""); // an empty file names no game
    test::write_file(apps / "appmanifest_15.acf", "\"AppState\"\n{\n\t\"Universe\"\t\t\"1\"\n");
    // An installdir that leads out of steamapps\common.
    int outside = 20;
    for (const char* dir : { "..\\\\..\\\\..", "x/../../y", "C:\\\\Windows", "\\\\Windows" }) {
        std::string id = std::to_string(outside++);
        test::write_file(apps / ("appmanifest_" + id + ".acf"),
            manifest("\"appid\" \"" + id + "\"\n\"name\" \"Out\"\n\"installdir\" \"" + dir + "\"\n"));
    }
    std::filesystem::create_directories(apps / "appmanifest_12.acf");

    auto games = steam::installed_games_in({ lib });
    std::vector<std::string> names;
    for (const auto& g : games)
        names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string> { "App 10", "App 9", "Portal 2", "ЖИВОЙ МИР" }));
    EXPECT_EQ(server::game_json(games[1]).dump(),
        ordered_json({ { "id", "steam:9" }, { "source", "steam" }, { "appid", 9 }, { "name", "App 9" },
                         { "folder", lib + "\\steamapps\\common\\Nine" }, { "launch_url", "steam://rungameid/9" },
                         { "size_gb", 1.2 }, { "library", lib } })
            .dump());
    EXPECT_EQ(games[2].folder, lib + "\\steamapps\\common\\") << "no installdir: the common folder";
    EXPECT_EQ(games[2].size_gb, 0.0);
}

TEST(SteamGames, FoldersAsTheFileSystemSpellsThem)
{
    test::FakePlatform fake;
    test::TempDir dir;
    auto lib = dir.str() + "/lib";
    test::write_file(dir.path() / "lib" / "steamapps" / "appmanifest_9.acf",
        manifest("\"appid\" \"9\"\n\"name\" \"Nine\"\n\"installdir\" \"nine\"\n"));
    std::string built = lib + "\\steamapps\\common\\nine";
    fake.spellings[utf8::lower(built)] = lib + "\\steamapps\\common\\Nine";
    EXPECT_EQ(steam::installed_games_in({ lib }).at(0).folder, lib + "\\steamapps\\common\\Nine");
    fake.windows = false;
    EXPECT_EQ(steam::installed_games_in({ lib }).at(0).folder, built) << "off Windows nothing is asked";
}

TEST(SteamGames, OrderAndDuplicatesAcrossLibraries)
{
    test::TempDir dir;
    auto a = dir.str() + "/a", b = dir.str() + "/b";
    auto write = [](const std::string& lib, const std::string& file, const std::string& body) {
        test::write_file(std::filesystem::path(lib) / "steamapps" / file, manifest(body));
    };
    write(a, "appmanifest_1.acf", "\"appid\" \"1\"\n\"name\" \"zeta\"\n");
    write(a, "appmanifest_00.acf", "\"name\" \"No Id\"\n");
    write(b, "appmanifest_1.acf", "\"appid\" \"1\"\n\"name\" \"Zeta Copy\"\n");
    write(b, "appmanifest_000.acf", "\"name\" \"Second No Id\"\n");
    write(b, "appmanifest_2.acf", "\"appid\" \"2\"\n\"name\" \"Zeta\"\n");
    auto games = steam::installed_games_in({ a, b });
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].id, "steam:0");
    EXPECT_EQ(games[0].library, a);
    EXPECT_EQ(games[1].name, "zeta") << "equal lower-case names keep the discovery order";
    EXPECT_EQ(games[1].library, a) << "the first library wins an appid";
    EXPECT_EQ(games[2].name, "Zeta");
}

TEST(SteamGames, SortedByTheWholeLowerCaseName)
{
    // Names that begin alike for 8, 16 and more bytes, one a prefix of others, upper case
    // outside ASCII, and one name in two spellings in two libraries.
    const std::vector<std::string> in_a = { "Grand Theft Auto V Legacy", "abcdefghijklmnoq", "Half-Life 2", "Ведьмак 3",
        "Zeta", "ABCDEFGH", "Portal", "grand theft auto", "Ärger", "abcdefghijklmnopX" };
    const std::vector<std::string> in_b = { "Grand Theft Auto V Enhanced", "abcdefghijklmnop", "half-life", "ведьмак",
        "abcdefgi", "PORTAL", "Grand Theft Auto V", "ärger 2", "Ω", "a" };
    test::TempDir dir;
    auto a = dir.str() + "/a", b = dir.str() + "/b";
    std::vector<std::string> discovered;
    int appid = 10;
    for (const auto& [lib, names] : { std::pair { a, in_a }, std::pair { b, in_b } })
        for (const auto& name : names) {
            std::string id = std::to_string(++appid);
            test::write_file(std::filesystem::path(lib) / "steamapps" / ("appmanifest_" + id + ".acf"),
                manifest("\"appid\" \"" + id + "\"\n\"name\" \"" + name + "\"\n"));
            discovered.push_back(name);
        }
    // Within a library the listing order is the file system's; only the one tie crosses two.
    std::stable_sort(discovered.begin(), discovered.end(),
        [](const std::string& x, const std::string& y) { return utf8::lower(x) < utf8::lower(y); });
    std::vector<std::string> names;
    for (const auto& g : steam::installed_games_in({ a, b }))
        names.push_back(g.name);
    EXPECT_EQ(names, discovered);
}

TEST(SteamGames, NonNumberInAppidOrSizeSkipsThatManifestAlone)
{
    struct Case {
        std::string body;
        bool skipped;
    };
    const Case cases[] = {
        { "\"appid\" \"7a\"\n", true },
        { "\"appid\" \"1\"\n\"SizeOnDisk\" \"12 GB\"\n", true },
        { "\"appid\" \"1\"\n\"SizeOnDisk\" \"1.5e9\"\n", true },
        { "\"appid\" \"\"\n\"SizeOnDisk\" \"\"\n", false }, // empty reads as 0
        { "\"appid\" \"+1\"\n\"SizeOnDisk\" \"\t2147483648 \"\n", false },
        // A skipped app never builds an entry, so its size is not read.
        { "\"appid\" \"228980\"\n\"SizeOnDisk\" \"junk\"\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        test::TempDir dir;
        auto bad = dir.path() / "steamapps" / "appmanifest_1.acf";
        test::write_file(bad, manifest(c.body + "\"name\" \"Game\"\n"));
        test::write_file(dir.path() / "steamapps" / "appmanifest_2.acf", manifest("\"appid\" \"2\"\n"));
        // The same appid in a later library: a damaged manifest does not claim it.
        test::write_file(dir.path() / "later" / "steamapps" / "appmanifest_1.acf", manifest("\"appid\" \"1\"\n\"name\" \"Later\"\n"));
        std::vector<std::string> reports;
        auto games = steam::installed_games_in(
            { dir.str(), (dir.path() / "later").string() }, [&](const std::string& m) { reports.push_back(m); });
        std::vector<std::string> ids;
        for (const auto& g : games)
            ids.push_back(g.id + " " + g.name);
        if (c.skipped) {
            EXPECT_EQ(ids, (std::vector<std::string> { "steam:2 App 2", "steam:1 Later" }));
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find(bad.string()), std::string::npos) << reports[0];
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

TEST(SteamGames, SizeInGibOneDecimalTiesToEven)
{
    const long long GIB = 1073741824;
    struct Case {
        long long bytes;
        double gb;
    };
    const Case cases[] = {
        { 0, 0.0 },
        { GIB, 1.0 },
        { GIB / 4, 0.2 }, // 0.25: a true half goes down to the even tenth
        { GIB / 4 * 3, 0.8 }, // 0.75: up to the even tenth
        { GIB / 4 + 1, 0.3 }, // just above the half
        { GIB * 5 / 4, 1.2 },
        { 35433480192, 33.0 },
        { GIB * 1000000 + GIB / 4, 1000000.2 },
        { -GIB / 4 * 3, -0.8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(steam::size_gb(c.bytes), c.gb);
    }
}

TEST(SteamImages, CdnAddressAndContentType)
{
    const std::string apps = "https://" + std::string(steam::CDN_HOST) + "/store_item_assets/steam/apps/";
    EXPECT_EQ(steam::cdn_image(730, "cover"), apps + "730/library_600x900.jpg");
    EXPECT_EQ(steam::cdn_image(730, "banner"), apps + "730/header.jpg");
    EXPECT_EQ(steam::cdn_image(570, "hero"), apps + "570/library_hero.jpg");
    EXPECT_EQ(steam::cdn_image(570, "logo"), apps + "570/logo.jpg");

    EXPECT_EQ(steam::image_content_type("C:\\Steam\\appcache\\librarycache\\730_header.jpg"), "image/jpeg");
    EXPECT_EQ(steam::image_content_type("C:\\x\\a.JPEG"), "image/jpeg");
    EXPECT_EQ(steam::image_content_type("C:\\x\\730\\logo.png"), "image/png");
    EXPECT_EQ(steam::image_content_type("C:\\x.png\\logo"), "image/jpeg");
    EXPECT_EQ(steam::image_content_type("C:\\x\\logo.webp"), "image/jpeg");
}

TEST(SteamExes, LargestFirstWithinFourLevels)
{
    test::TempDir dir;
    auto root = dir.path() / "Game";
    put(root / "small.exe", 10);
    put(root / "Game.EXE", 500);
    put(root / "bin" / "b.exe", 300);
    put(root / "bin" / "a.exe", 300); // same size: the greater full path first
    put(root / "1" / "2" / "3" / "4" / "deep.exe", 50); // depth 4: examined
    put(root / "1" / "2" / "3" / "4" / "5" / "too_deep.exe", 900); // depth 5: not reached
    put(root / "readme.txt", 1000);
    for (const char* skipped : { "UnityCrashHandler64.exe", "unins000.exe", "Setup.exe", "steam_helper.exe",
             "EasyAntiCheat_EOS_Setup.exe", "vc_redist.x64.exe", "dotnetfx.exe", "UE4PrereqInstaller.exe", "BEService_x64.exe",
             "Launcher-Helper.exe", "Game_BattlEye.exe" })
        put(root / "bin" / skipped, 2000);
    std::filesystem::create_directories(dir.path() / "elsewhere");
    put(dir.path() / "elsewhere" / "linked.exe", 5000);
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", root / "link");

    auto p = [&](const std::filesystem::path& x) { return x.string(); };
    const std::vector<std::string> all = { p(root / "Game.EXE"), p(root / "bin" / "b.exe"), p(root / "bin" / "a.exe"),
        p(root / "1" / "2" / "3" / "4" / "deep.exe"), p(root / "small.exe") };
    EXPECT_EQ(steam::find_exes(root.string()), all);
    EXPECT_EQ(steam::find_exes(root.string() + "/"), all) << "a trailing separator does not add a level";
    EXPECT_EQ(steam::find_exes(root.string(), 2), std::vector<std::string>(all.begin(), all.begin() + 2));
    EXPECT_TRUE(steam::find_exes(p(dir.path() / "missing")).empty());
}

TEST(SteamExes, FoundBehindTensOfThousandsOfDataFiles)
{
    test::TempDir dir;
    auto root = dir.path() / "Game";
    std::filesystem::create_directories(root);
    // Listed before the folder that holds the executable is entered.
    for (int i = 0; i < 60000; ++i)
        std::ofstream(root / ("chunk" + std::to_string(i) + ".pak"));
    put(root / "Binaries" / "Win64" / "Game-Win64-Shipping.exe", 100);
    EXPECT_EQ(steam::find_exes(root.string()),
        std::vector<std::string> { (root / "Binaries" / "Win64" / "Game-Win64-Shipping.exe").string() });
}

TEST(SteamProfile, PresetTable)
{
    EXPECT_EQ(steam::presets_json().dump(),
        R"({"fps":{"title":"Максимум FPS","gpu":2,"fso_off":true,"priority":3,)"
        R"("desc":"Мощная видеокарта, высокий приоритет CPU, без оптимизации полноэкранного режима."},)"
        R"("balance":{"title":"Баланс","gpu":2,"fso_off":false,"priority":6,)"
        R"("desc":"Мощная видеокарта, приоритет «выше среднего»."},)"
        R"("quiet":{"title":"Тихо и холодно","gpu":1,"fso_off":false,"priority":null,)"
        R"("desc":"Энергосберегающий GPU (на ноутбуке — встройка), обычный приоритет. Меньше шума и нагрева."}})");
}

TEST(SteamProfile, CurrentPresetFromTheRegistry)
{
    const std::string exe = "C:\\Games\\X\\x.exe";
    const std::string perf = std::string(steam::IFEO) + "\\x.exe\\PerfOptions";
    struct Case {
        std::optional<RegData> gpu, priority;
        std::string expected;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt, "не настроена" },
        { std::nullopt, RegData::dword(3), "не настроена" }, // the GPU value decides first
        { RegData::sz("GpuPreference=1;"), RegData::dword(3), "Тихо и холодно" },
        { RegData::sz("GpuPreference=2;"), RegData::dword(3), "Максимум FPS" },
        { RegData::sz("GpuPreference=2;"), RegData::dword(6), "Баланс" },
        { RegData::sz("GpuPreference=2;"), std::nullopt, "Баланс" },
        { RegData::sz(""), RegData::sz("3"), "Баланс" }, // a text "3" is not the number 3
        // Windows 11 keeps more fields in the same text: only GpuPreference counts.
        { RegData::sz("SwapEffectUpgradeEnable=1;GpuPreference=2;"), RegData::dword(3), "Максимум FPS" },
        { RegData::sz("SwapEffectUpgradeEnable=1;GpuPreference=1;"), RegData::dword(3), "Тихо и холодно" },
        { RegData::sz("GpuPreference=10;"), std::nullopt, "Баланс" },
        { RegData::sz("AutoHDREnable=1;"), std::nullopt, "Баланс" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        test::FakePlatform fake;
        if (c.gpu)
            fake.set(Hive::CurrentUser, std::string(steam::GPU_PREF), exe, *c.gpu);
        if (c.priority)
            fake.set(Hive::LocalMachine, perf, "CpuPriorityClass", *c.priority);
        EXPECT_EQ(steam::current_preset(exe), c.expected);
    }
}

TEST(SteamProfile, ApplyChangeAndResetJournalFirstStatesOnce)
{
    test::FakePlatform fake;
    test::TempDir dir;
    system::Backup journal(dir.file("backup.json"));
    const std::string exe = "C:\\Games\\X\\x.exe";
    const std::string perf = std::string(steam::IFEO) + "\\x.exe\\PerfOptions";
    const std::string gpu_pref(steam::GPU_PREF), layers(steam::LAYERS);
    fake.set(Hive::CurrentUser, layers, exe, RegData::sz("~ RUNASADMIN"));

    ASSERT_TRUE(steam::apply_preset(exe, "fps", journal));
    EXPECT_EQ(fake.read(Hive::CurrentUser, gpu_pref, exe), RegData::sz("GpuPreference=2;"));
    EXPECT_EQ(fake.read(Hive::CurrentUser, layers, exe), RegData::sz("~ RUNASADMIN DISABLEDXMAXIMIZEDWINDOWEDMODE"))
        << "the user's own flag stays";
    EXPECT_EQ(fake.read(Hive::LocalMachine, perf, "CpuPriorityClass"), RegData::dword(3));
    EXPECT_EQ(steam::current_preset(exe), "Максимум FPS");
    const ordered_json first = system::Backup(dir.file("backup.json")).data();
    std::vector<std::string> keys;
    for (auto it = first["reg"].begin(); it != first["reg"].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "HKCU\\" + gpu_pref + "\\" + exe, "HKCU\\" + layers + "\\" + exe, "HKLM\\" + perf + "\\CpuPriorityClass" }))
        << "journalled in this order, and saved";
    EXPECT_EQ(first["reg"][keys[1]]["value"], "~ RUNASADMIN");
    EXPECT_EQ(first["reg"][keys[0]]["existed"], false);

    ASSERT_TRUE(steam::apply_preset(exe, "quiet", journal));
    EXPECT_EQ(fake.read(Hive::CurrentUser, gpu_pref, exe), RegData::sz("GpuPreference=1;"));
    EXPECT_EQ(fake.read(Hive::CurrentUser, layers, exe), RegData::sz("~ RUNASADMIN")) << "only our flag goes";
    EXPECT_EQ(fake.read(Hive::LocalMachine, perf, "CpuPriorityClass"), std::nullopt);
    EXPECT_EQ(steam::current_preset(exe), "Тихо и холодно");

    ASSERT_TRUE(steam::apply_preset(exe, "balance", journal));
    EXPECT_EQ(fake.read(Hive::LocalMachine, perf, "CpuPriorityClass"), RegData::dword(6));
    EXPECT_EQ(steam::current_preset(exe), "Баланс");
    EXPECT_EQ(system::Backup(dir.file("backup.json")).data(), first) << "later presets keep the first states";

    ASSERT_TRUE(steam::apply_preset(exe, "fps", journal));
    steam::reset_game(exe);
    EXPECT_EQ(steam::current_preset(exe), "не настроена");
    EXPECT_EQ(fake.read(Hive::CurrentUser, layers, exe), RegData::sz("~ RUNASADMIN"));
    EXPECT_EQ(fake.read(Hive::LocalMachine, perf, "CpuPriorityClass"), std::nullopt);
    EXPECT_EQ(journal.data(), first) << "a reset leaves the journal alone";

    journal.restore_all();
    EXPECT_EQ(fake.read(Hive::CurrentUser, layers, exe), RegData::sz("~ RUNASADMIN")) << "the first state comes back";
}

TEST(SteamProfile, LayerValueKeepsOtherFlags)
{
    const std::string exe = "C:\\Games\\X\\x.exe";
    const std::string layers(steam::LAYERS);
    struct Case {
        std::optional<std::string> before;
        std::optional<std::string> with_flag, without_flag;
    };
    const Case cases[] = {
        { std::nullopt, "~ DISABLEDXMAXIMIZEDWINDOWEDMODE", std::nullopt },
        { "~", "~ DISABLEDXMAXIMIZEDWINDOWEDMODE", std::nullopt },
        { "~ RUNASADMIN HIGHDPIAWARE", "~ RUNASADMIN HIGHDPIAWARE DISABLEDXMAXIMIZEDWINDOWEDMODE", "~ RUNASADMIN HIGHDPIAWARE" },
        { "~ disabledxmaximizedwindowedmode WIN7RTM", "~ disabledxmaximizedwindowedmode WIN7RTM", "~ WIN7RTM" },
        { "RUNASADMIN", "RUNASADMIN DISABLEDXMAXIMIZEDWINDOWEDMODE", "RUNASADMIN" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.value_or("(none)"));
        test::FakePlatform fake;
        test::TempDir dir;
        system::Backup journal(dir.file("backup.json"));
        auto layer = [&]() -> std::optional<std::string> {
            auto v = fake.read(Hive::CurrentUser, layers, exe);
            return v ? std::optional(v->text) : std::nullopt;
        };
        if (c.before)
            fake.set(Hive::CurrentUser, layers, exe, RegData::sz(*c.before));
        ASSERT_TRUE(steam::apply_preset(exe, "fps", journal));
        EXPECT_EQ(layer(), c.with_flag);
        ASSERT_TRUE(steam::apply_preset(exe, "balance", journal));
        EXPECT_EQ(layer(), c.without_flag);
        ASSERT_TRUE(steam::apply_preset(exe, "fps", journal));
        steam::reset_game(exe);
        EXPECT_EQ(layer(), c.without_flag);
    }
}

TEST(SteamProfile, FailuresStopAfterTheOriginalsAreSaved)
{
    test::FakePlatform fake;
    test::TempDir dir;
    system::Backup journal(dir.file("backup.json"));
    const std::string exe = "C:\\Games\\X\\x.exe";

    auto unknown = steam::apply_preset(exe, "turbo", journal);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Неизвестный пресет: turbo");
    EXPECT_FALSE(journal.has_changes());

    fake.deny_write = [](Hive h, const std::string&) { return h == Hive::LocalMachine; };
    auto denied = steam::apply_preset(exe, "fps", journal);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().message, "Отказано в доступе.");
    EXPECT_EQ(fake.read(Hive::CurrentUser, std::string(steam::LAYERS), exe), RegData::sz("~ DISABLEDXMAXIMIZEDWINDOWEDMODE"))
        << "what was written before the failure stays";
    system::Backup saved(dir.file("backup.json"));
    EXPECT_EQ(saved.data()["reg"].size(), 3u) << "the originals were saved before the first write";

    steam::reset_game(exe); // the HKLM value cannot go; nothing is reported
    EXPECT_EQ(steam::current_preset(exe), "не настроена");
}

// Every form of field the manifest reader accepts, in one library, read into whole records:
// the games, every field and the order are pinned, and so are the reports of the manifests
// left out, so that a faster reader cannot change what is found.
TEST(SteamGames, EveryFieldFormGivesTheseRecords)
{
    test::TempDir dir;
    auto lib = dir.str() + "/lib";
    auto apps = dir.path() / "lib" / "steamapps";
    auto put_manifest = [&](const std::string& id, const std::string& text) {
        test::write_file(apps / ("appmanifest_" + id + ".acf"), text);
    };
    // Steam's own shape, CRLF line ends, a second "name" in a nested block.
    std::string steam = ACF;
    for (size_t at = steam.find('\n'); at != std::string::npos; at = steam.find('\n', at + 2))
        steam.replace(at, 1, "\r\n");
    put_manifest("730", steam);
    // Keys in any case, blanks instead of tabs, the value on the next line.
    put_manifest("101", manifest("\"APPID\" \"101\"\n\"Name\"\n\t\"Mixed Case Keys\"\n\"InstallDir\"  \"Mixed\"\n"
                                 "\"sizeondisk\"\t\"1073741824\"\n"));
    // Escapes in the values: quote, backslash, tab, newline, and one Steam does not know.
    put_manifest("102", manifest("\"appid\" \"102\"\n\"name\" \"Say \\\"Hi\\\"\\tnow\\n\\x\"\n"
                                 "\"installdir\" \"Sub\\\\Dir\"\n"));
    // A byte-order mark, a stray byte that is no UTF-8, Cyrillic upper case.
    put_manifest("103", "\xEF\xBB\xBF" + manifest("\"appid\" \"103\"\n\"name\" \"ИГРА\xFF Один\"\n"));
    // A key written as another key's value is read as a key with the text after it.
    put_manifest("104", manifest("\"appid\" \"104\"\n\"label\" \"name\"\n\"name\" \"Real Name\"\n"));
    // Key and value without blank between are no pair; the later pair is taken.
    put_manifest("105", manifest("\"appid\"\"999\"\n\"appid\" \"105\"\n\"name\" \"Glued\"\n"));
    // Blanks and a sign around the numbers.
    put_manifest("106", manifest("\"appid\" \" +106 \"\n\"name\" \"Signed\"\n\"SizeOnDisk\" \" 5368709120\t\"\n"));
    // Cut off inside a value (Steam stopped while writing): the fields before it count.
    put_manifest("107", "\"AppState\"\n{\n\"appid\" \"107\"\n\"name\" \"Cut Off\"\n\"installdir\" \"Cut");
    // No name: the appid names it; an empty installdir is the common folder.
    put_manifest("108", manifest("\"appid\" \"108\"\n\"installdir\" \"\"\n"));
    // Equal names ignoring case keep the discovery order; skipped and damaged ones are reported.
    put_manifest("109", manifest("\"appid\" \"109\"\n\"name\" \"alpha\"\n"));
    put_manifest("110", manifest("\"appid\" \"110\"\n\"name\" \"Alpha\"\n"));
    put_manifest("111", manifest("\"appid\" \"111\"\n\"name\" \"Bad Size\"\n\"SizeOnDisk\" \"1e9\"\n"));
    put_manifest("112", manifest("\"appid\" \"112\"\n\"name\" \"Out\"\n\"installdir\" \"..\\\\x\"\n"));
    put_manifest("113", manifest("\"StateFlags\" \"4\"\n"));

    std::vector<std::string> reports;
    auto games = steam::installed_games_in({ lib }, [&](const std::string& m) { reports.push_back(m); });
    std::vector<std::string> records;
    for (const auto& g : games)
        records.push_back(server::game_json(g).dump());
    auto record = [&](const std::string& id, const std::string& name, const std::string& installdir, const std::string& size) {
        return "{\"id\":\"steam:" + id + "\",\"source\":\"steam\",\"appid\":" + id + ",\"name\":" + name + ",\"folder\":"
            + ordered_json(lib + "\\steamapps\\common\\" + installdir).dump() + ",\"launch_url\":\"steam://rungameid/" + id
            + "\",\"size_gb\":" + size + ",\"library\":" + ordered_json(lib).dump() + "}";
    };
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(records,
        (std::vector<std::string> {
            record("109", "\"alpha\"", "", "0.0"),
            record("110", "\"Alpha\"", "", "0.0"),
            record("108", "\"App 108\"", "", "0.0"),
            record("730", "\"Counter-Strike 2\"", "Counter-Strike Global Offensive", "33.0"),
            record("107", "\"Cut Off\"", "", "0.0"),
            record("105", "\"Glued\"", "", "0.0"),
            record("101", "\"Mixed Case Keys\"", "Mixed", "1.0"),
            record("104", "\"name\"", "", "0.0"),
            record("102", "\"Say \\\"Hi\\\"\\tnow\\n\\\\x\"", "Sub\\Dir", "0.0"),
            record("106", "\"Signed\"", "", "5.0"),
            record("103", "\"ИГРА Один\"", "", "0.0"),
        }));
    EXPECT_EQ(reports,
        (std::vector<std::string> {
            "Манифест Steam пропущен: в " + (apps / "appmanifest_111.acf").string() + " значение SizeOnDisk не число: 1e9",
            "Манифест Steam пропущен: в " + (apps / "appmanifest_112.acf").string()
                + " installdir ведёт за пределы библиотеки: ..\\x",
            "Манифест Steam пропущен: в " + (apps / "appmanifest_113.acf").string() + " нет ни appid, ни name, ни installdir",
        }));
}
