// The Steam unit against a Steam installation in the Wine prefix (tests/win/fixtures/steam):
// the root from the registry and the drive scan, a second library on drive S:, manifests
// with missing keys, cached images, and the per-game profile in Wine's registry.
// processes.h before <windows.h>: it declares a constant that windows.h defines as a macro.
#include "core/journal/journal.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/games/steam.h"
#include "server/games/json.h"
#include "win_support.h"

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace vorlix;
using wintest::json;
using wintest::narrow;
using wintest::unix_command;
using wintest::unix_path;
using wintest::wide;

namespace {

namespace fs = std::filesystem;

const std::string ROOT = "C:\\Program Files (x86)\\Steam";
// SteamPath gives "c:/program files (x86)/steam"; the discovery spells it as the folders are.
const std::string FOUND_ROOT = ROOT;
const std::string DRIVE = "S:";

// The fixture folder beside this source file, seen through Wine's Z: drive.
std::string fixtures()
{
    std::string here = __FILE__;
    std::string dir = here.substr(0, here.find_last_of("/\\"));
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    return (dir.starts_with("\\") ? "Z:" : "") + dir + "\\fixtures\\steam";
}

bool drive_present()
{
    return GetFileAttributesW(wide(DRIVE + "\\").c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool wait_for_drive(bool present)
{
    for (int i = 0; i < 250; ++i) {
        if (drive_present() == present)
            return true;
        Sleep(20);
    }
    return false;
}

// Wine splits a Unix program's command line by the Windows rules.
std::string arg(const std::string& s)
{
    return "\"" + s + "\"";
}

bool key_exists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Deletes at the end the outermost key of `path` that was missing at the start, with its
// subtree, so that parents the test created go too.
struct OwnedKey {
    HKEY root;
    std::string missing;
    OwnedKey(HKEY r, const std::string& path)
        : root(r)
    {
        for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
            std::string prefix = path.substr(0, end);
            if (!key_exists(root, prefix)) {
                missing = prefix;
                return;
            }
            if (end == std::string::npos)
                return;
        }
    }
    ~OwnedKey()
    {
        if (!missing.empty())
            RegDeleteTreeW(root, wide(missing).c_str());
    }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;
};

// One value as Wine's reg.exe shows it: "<type> <data>", or "" when it is missing.
std::string reg_query(const std::string& key, const std::string& name)
{
    auto r = system::run_args("reg", { "query", key, "/v", name });
    std::string prefix = "    " + name + "    ";
    size_t at = r.output.find(prefix);
    if (r.code != 0 || at == std::string::npos)
        return "";
    std::string rest = r.output.substr(at + prefix.size());
    rest = rest.substr(0, rest.find("\r\n"));
    size_t gap = rest.find("    ");
    return gap == std::string::npos ? rest : rest.substr(0, gap) + " " + rest.substr(gap + 4);
}

void copy_tree(const std::string& from, const std::string& to)
{
    fs::create_directories(utf8::to_path(to));
    fs::copy(utf8::to_path(from), utf8::to_path(to), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void remove_tree(const std::string& path)
{
    std::error_code ec;
    fs::remove_all(utf8::to_path(path), ec);
}

// The installation for the whole suite: the Steam folder on C:, drive S: with two more
// libraries, and Steam's registry values.
class WinSteam : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (fs::exists(utf8::to_path(ROOT))) {
            // A copy left by an interrupted run is ours to remove; anything else is not.
            ASSERT_TRUE(fs::exists(utf8::to_path(ROOT + "\\vorlix-fixture.txt"))) << ROOT << " exists already";
            remove_tree(ROOT);
        }
        copy_tree(fixtures() + "\\C\\Program Files (x86)\\Steam", ROOT);

        ASSERT_FALSE(drive_present()) << DRIVE << " is in use";
        s_drive = std::make_unique<wintest::TempDir>();
        copy_tree(fixtures() + "\\S", s_drive->str());
        std::string dosdevices = unix_path("C:\\");
        ASSERT_TRUE(dosdevices.ends_with("/c:/")) << dosdevices;
        s_link = dosdevices.substr(0, dosdevices.size() - 3) + "s:";
        ASSERT_TRUE(unix_command("Z:\\bin\\ln", "ln -sfn " + arg(unix_path(s_drive->str())) + " " + arg(s_link)));
        ASSERT_TRUE(wait_for_drive(true)) << "no drive " << DRIVE << " after linking " << s_link;

        s_valve = std::make_unique<OwnedKey>(HKEY_CURRENT_USER, "Software\\Valve");
        s_handler = std::make_unique<OwnedKey>(HKEY_CLASSES_ROOT, "steam");
        auto imported = system::run_args("reg", { "import", fixtures() + "\\registry.reg" });
        ASSERT_EQ(imported.code, 0) << imported.output;
        s_ready = true;
    }

    static void TearDownTestSuite()
    {
        s_valve.reset();
        s_handler.reset();
        if (!s_link.empty()) {
            unix_command("Z:\\bin\\rm", "rm -f " + arg(s_link));
            EXPECT_TRUE(wait_for_drive(false));
        }
        s_drive.reset();
        remove_tree(ROOT);
    }

    void SetUp() override { ASSERT_TRUE(s_ready) << "the Steam fixture could not be installed"; }

    static inline std::unique_ptr<wintest::TempDir> s_drive;
    static inline std::string s_link;
    static inline std::unique_ptr<OwnedKey> s_valve, s_handler;
    static inline bool s_ready = false;
};

} // namespace

TEST_F(WinSteam, RootAndLibrariesFromTheRegistryAndTheDrives)
{
    auto drives = steam::_drives();
    EXPECT_EQ(drives.front(), "C:\\");
    EXPECT_NE(std::find(drives.begin(), drives.end(), "S:\\"), drives.end());
    EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));

    // SteamPath, the shell command and the drive scan all name the same folder.
    EXPECT_EQ(steam::steam_roots(), std::vector<std::string> { FOUND_ROOT });
    EXPECT_EQ(steam::steam_path(), FOUND_ROOT);
    EXPECT_EQ(steam::libraries(FOUND_ROOT), (std::vector<std::string> { FOUND_ROOT, "S:\\SteamLibrary" }))
        << "the root listed again in another case and the missing E: library are left out";
    EXPECT_EQ(steam::all_libraries(), (std::vector<std::string> { FOUND_ROOT, "S:\\SteamLibrary", "S:\\Steam Library" }));

    // Without SteamPath the shell command comes first, in whatever case it spells the folder:
    // found, it is spelled as the folder is.
    const std::string command_key = "steam\\Shell\\Open\\Command";
    ASSERT_TRUE(
        system::reg_write(system::HKCR, command_key, "", std::string("\"C:\\PROGRAM FILES (X86)\\STEAM\\steam.exe\" -- \"%1\""), system::RegType::Sz));
    system::reg_delete(system::HKCU, "Software\\Valve\\Steam", "SteamPath");
    EXPECT_EQ(steam::steam_roots(), std::vector<std::string> { ROOT });
    system::reg_delete(system::HKCR, command_key, "");
    EXPECT_EQ(steam::steam_roots(), std::vector<std::string> { ROOT }) << "the drive scan alone";
    auto imported = system::run_args("reg", { "import", fixtures() + "\\registry.reg" });
    ASSERT_EQ(imported.code, 0) << imported.output;
    EXPECT_EQ(steam::steam_path(), FOUND_ROOT);
}

TEST_F(WinSteam, InstalledGamesAcrossLibraries)
{
    auto games = server::games_json(steam::installed_games());
    std::vector<std::string> ids, libs;
    for (const auto& g : games) {
        ids.push_back(g["id"].get<std::string>());
        libs.push_back(g["library"].get<std::string>());
    }
    EXPECT_EQ(
        ids, (std::vector<std::string> { "steam:440", "steam:730", "steam:1091500", "steam:570", "steam:1245620", "steam:0" }));
    EXPECT_EQ(libs,
        (std::vector<std::string> { FOUND_ROOT, FOUND_ROOT, "S:\\SteamLibrary", FOUND_ROOT, "S:\\Steam Library", FOUND_ROOT }))
        << "the duplicates in S:\\SteamLibrary lose to the root";
    ASSERT_EQ(games.size(), 6u);
    EXPECT_EQ(games[1].dump(),
        json({ { "id", "steam:730" }, { "source", "steam" }, { "appid", 730 }, { "name", "Counter-Strike 2" },
                 { "folder", FOUND_ROOT + "\\steamapps\\common\\Counter-Strike Global Offensive" },
                 { "launch_url", "steam://rungameid/730" }, { "size_gb", 33.0 }, { "library", FOUND_ROOT } })
            .dump());
    EXPECT_EQ(games[0]["name"], "App 440");
    EXPECT_EQ(games[0]["size_gb"], 1.2) << "1.25 GiB: the half goes to the even tenth";
    EXPECT_EQ(games[3]["folder"], FOUND_ROOT + "\\steamapps\\common\\") << "no installdir";
    EXPECT_EQ(games[5]["name"], "Half-Life: Source Mod");
    EXPECT_EQ(games[5]["appid"], 0);

    EXPECT_EQ(steam::find_exes(games[1]["folder"].get<std::string>()),
        std::vector<std::string> {
            FOUND_ROOT + "\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe" });
}

TEST_F(WinSteam, NonNumericSizeSkipsThatManifestAlone)
{
    const std::string bad = "S:\\SteamLibrary\\steamapps\\appmanifest_4000.acf";
    ASSERT_TRUE(CopyFileW(wide(fixtures() + "\\bad\\appmanifest_4000.acf").c_str(), wide(bad).c_str(), FALSE));
    std::vector<std::string> reports;
    auto games = steam::installed_games([&](const std::string& m) { reports.push_back(m); });
    DeleteFileW(wide(bad).c_str());
    EXPECT_EQ(games.size(), 6u) << "the others stay";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(bad), std::string::npos) << reports[0];
}

TEST_F(WinSteam, CachedImagesInEachPattern)
{
    const std::string cache = FOUND_ROOT + "\\appcache\\librarycache\\";
    struct Case {
        long long appid;
        std::string kind;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        { 730, "cover", "730_library_600x900.jpg" }, // before its .png and its subfolder
        { 570, "cover", "570_library_600x900.png" },
        { 440, "cover", "440\\library_600x900.jpg" },
        { 1091500, "cover", "1091500\\library_600x900.png" }, // before the jpg further down
        { 1245620, "cover", "1245620\\library_600x900_blur.jpg" }, // the folder's own files come first
        { 730, "header", "730_header.jpg" },
        { 730, "hero", std::nullopt },
        { 730, "banner", std::nullopt }, // not a kind
        { 999, "cover", std::nullopt },
    };
    steam::RootCache roots;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.appid) + " " + c.kind);
        auto found = steam::local_image(roots, c.appid, c.kind);
        ASSERT_EQ(found.has_value(), c.file.has_value()) << found.value_or("");
        if (!found)
            continue;
        EXPECT_EQ(*found, cache + *c.file);
        std::string rel = *c.file;
        for (char& ch : rel)
            if (ch == '\\')
                ch = '/';
        EXPECT_EQ(wintest::read_file(*found), rel);
    }
}

TEST_F(WinSteam, PresetAppliedChangedAndReset)
{
    const std::string exe = FOUND_ROOT + "\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe";
    const std::string gpu_key = "HKCU\\" + std::string(steam::GPU_PREF), layers_key = "HKCU\\" + std::string(steam::LAYERS);
    const std::string perf = steam::priority_key(exe), perf_key = "HKLM\\" + perf;
    OwnedKey gpu_owned(HKEY_CURRENT_USER, std::string(steam::GPU_PREF));
    OwnedKey layers_owned(HKEY_CURRENT_USER, std::string(steam::LAYERS));
    OwnedKey ifeo_owned(HKEY_LOCAL_MACHINE, std::string(steam::IFEO) + "\\cs2.exe");
    ASSERT_TRUE(system::reg_write(system::HKCU, steam::LAYERS, exe, std::string("~ RUNASADMIN"), system::RegType::Sz));

    wintest::TempDir dir;
    system::Backup journal(dir.file("backup.json"));
    ASSERT_TRUE(steam::apply_preset(exe, "fps", journal));
    EXPECT_EQ(reg_query(gpu_key, exe), "REG_SZ GpuPreference=2;");
    EXPECT_EQ(reg_query(layers_key, exe), "REG_SZ ~ RUNASADMIN DISABLEDXMAXIMIZEDWINDOWEDMODE") << "the user's flag stays";
    EXPECT_EQ(reg_query(perf_key, "CpuPriorityClass"), "REG_DWORD 0x3");
    EXPECT_EQ(steam::current_preset(exe), "Максимум FPS");
    const std::string saved = wintest::read_file(dir.file("backup.json"));
    json first = json::parse(saved);
    ASSERT_EQ(first["reg"].size(), 3u);
    EXPECT_EQ(first["reg"]["HKCU\\" + std::string(steam::LAYERS) + "\\" + exe]["value"], "~ RUNASADMIN");
    EXPECT_EQ(first["reg"]["HKLM\\" + perf + "\\CpuPriorityClass"]["existed"], false);

    ASSERT_TRUE(steam::apply_preset(exe, "quiet", journal));
    EXPECT_EQ(reg_query(gpu_key, exe), "REG_SZ GpuPreference=1;");
    EXPECT_EQ(reg_query(layers_key, exe), "REG_SZ ~ RUNASADMIN") << "only our flag goes";
    EXPECT_EQ(reg_query(perf_key, "CpuPriorityClass"), "");
    EXPECT_EQ(steam::current_preset(exe), "Тихо и холодно");

    ASSERT_TRUE(steam::apply_preset(exe, "balance", journal));
    EXPECT_EQ(reg_query(perf_key, "CpuPriorityClass"), "REG_DWORD 0x6");
    EXPECT_EQ(steam::current_preset(exe), "Баланс");
    EXPECT_EQ(wintest::read_file(dir.file("backup.json")), saved) << "the first states stay as recorded";

    steam::reset_game(exe);
    EXPECT_EQ(reg_query(gpu_key, exe), "");
    EXPECT_EQ(reg_query(perf_key, "CpuPriorityClass"), "");
    EXPECT_EQ(steam::current_preset(exe), "не настроена");

    EXPECT_EQ(journal.restore_all().count, 3);
    EXPECT_EQ(reg_query(layers_key, exe), "REG_SZ ~ RUNASADMIN");
    EXPECT_EQ(reg_query(gpu_key, exe), "");
    system::reg_delete(system::HKCU, steam::LAYERS, exe);
}
