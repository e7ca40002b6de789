#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "core/base/registry.h"
#include "core/base/settings.h"
#include "core/tweaks/startup.h"
#include "server/server.h"
#include "server/base/state.h"
#include "api_support.h"
#include "support/fake_platform.h"
#include "support/refusal.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using platform::Hive;
using platform::RegData;
namespace fs = std::filesystem;

namespace {

using vorlix::test::clear_settings;

const std::string RUN_APPROVED = std::string(startup::APPROVED) + "\\Run";

std::string approval_of(test::FakePlatform& fake, Hive hive, const std::string& key, const std::string& name)
{
    auto d = fake.read(hive, key, name);
    return d && d->type == platform::RegType::Binary ? d->bytes : "<none>";
}

} // namespace

TEST(Startup, ApprovalValueBytesAndReadingRule)
{
    using namespace std::string_literals;
    EXPECT_EQ(startup::approval_bytes(false, 0x0102030405060708ull), "\x03\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01"s);
    EXPECT_EQ(startup::approval_bytes(true, 0x0102030405060708ull), "\x02\0\0\0\0\0\0\0\0\0\0\0"s);
    // 2026 lies between these FILETIMEs (2020 and 2100).
    EXPECT_GT(startup::filetime_now(), 132223104000000000ull);
    EXPECT_LT(startup::filetime_now(), 157766976000000000ull);

    test::FakePlatform fake;
    fake.set(Hive::CurrentUser, RUN_APPROVED, "empty", RegData::binary(""));
    fake.set(Hive::CurrentUser, RUN_APPROVED, "text", RegData::sz("\x03"));
    fake.set(Hive::CurrentUser, RUN_APPROVED, "number", RegData::dword(3));
    fake.set(Hive::CurrentUser, RUN_APPROVED, "two", RegData::binary("\x02"));
    fake.set(Hive::CurrentUser, RUN_APPROVED, "six", RegData::binary("\x06\0\0\0"s));
    fake.set(Hive::CurrentUser, RUN_APPROVED, "three", RegData::binary("\x03\0\0\0"s));
    fake.set(Hive::CurrentUser, RUN_APPROVED, "one", RegData::binary("\x01"));
    for (auto [name, on] : std::initializer_list<std::pair<const char*, bool>> { { "absent", true }, { "empty", true },
             { "text", true }, { "number", true }, { "two", true }, { "six", true }, { "three", false }, { "one", false } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(startup::_approved(system::HKCU, RUN_APPROVED, name), on);
    }
}

TEST(Startup, ExecutableOfACommandLine)
{
    test::FakePlatform fake;
    fake.environment["ProgramFiles"] = "C:\\Program Files";
    struct Case {
        const char* cmd;
        const char* exe;
    };
    for (const auto& c : {
             Case { R"("C:\Program Files\Steam\steam.exe" -silent)", R"(C:\Program Files\Steam\steam.exe)" },
             Case { R"(  C:\Tools\app.EXE /min --x)", R"(C:\Tools\app.EXE)" },
             Case { R"(C:\Program Files\My App\run.bat arg)", R"(C:\Program Files\My App\run.bat)" },
             Case { R"(C:\a.exec\b.exe x)", R"(C:\a.exec\b.exe)" },
             Case { R"(rundll32.dll,Entry x)", R"(rundll32.dll,Entry)" },
             Case { R"(rundll32 shell32.dll,Control_RunDLL)", "rundll32" },
             Case { R"(%ProgramFiles%\Foo\foo.exe -b)", R"(C:\Program Files\Foo\foo.exe)" },
             Case { R"(%UNSET_VAR%\foo.exe)", R"(%UNSET_VAR%\foo.exe)" },
             Case { R"("" rest)", R"("")" },
             Case { "", "" },
             Case { "single", "single" },
         }) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(startup::_exe_of(c.cmd), c.exe);
    }
}

TEST(Startup, EveryKnownRowIsFoundAndTheEarlyRowWins)
{
    // One representative text per row, in the table's order.
    const char* names[] = { "SecurityHealthSystray.exe", "RtkAudUService64.exe", "NvContainer", "RadeonSoftware",
        "Intel(R) Graphics Command Center", "SynTPEnh", "LGHUB", "avp.exe", "BTVStack", "vgtray", "RTSS", "Steam",
        "EpicGamesLauncher", "EADesktop", "upc.exe", "Battle.net", "GogGalaxy", "RiotClient", "Spotify",
        "com.squirrel.Teams.Teams", "Skype for Desktop", "OneDrive", "Dropbox", "CCXProcess", "CCleaner Monitoring",
        "Opera GX Browser Assistant", "qBittorrent", "Discord", "Telegram Desktop", "WhatsApp", "Overwolf",
        "wallpaper64.exe", "GameBar" };
    static_assert(std::size(names) == startup::KNOWN.size());
    for (size_t i = 0; i < startup::KNOWN.size(); ++i) {
        SCOPED_TRACE(names[i]);
        auto v = startup::_classify({ names[i] });
        EXPECT_EQ(v.label, startup::KNOWN[i].label);
        EXPECT_EQ(v.kind, startup::KNOWN[i].kind);
        EXPECT_EQ(v.impact, startup::KNOWN[i].impact);
    }
    auto nvidia_app = startup::_classify({ "NVIDIA app", R"(C:\Program Files\NVIDIA Corporation\NVIDIA app\nvapp.exe)" });
    EXPECT_EQ(nvidia_app.label, "Драйвер NVIDIA");
    EXPECT_EQ(nvidia_app.kind, "keep");

    struct Case {
        std::vector<std::string> texts;
        const char* label;
    };
    for (const auto& c : {
             Case { { "SteamVR" }, "" },                 // the lookahead forbids "vr" after steam
             Case { { "steam", "steamvr" }, "Steam" },   // ... but another "steam" in the text counts
             Case { { "logitech options" }, "Мышь/клавиатура (драйвер, подсветка)" },
             Case { { "logistics" }, "" },               // \b after logi
             Case { { "ESET" }, "Антивирус" },
             Case { { "preset" }, "" },                  // \beset\b
             Case { { "", "", "Opera Software" }, "Браузер / его помощник" },
             Case { { "Something" }, "" },
         }) {
        SCOPED_TRACE(c.texts[0]);
        auto v = startup::_classify(c.texts);
        EXPECT_EQ(v.label, c.label);
        if (std::string(c.label).empty()) {
            EXPECT_EQ(v.kind, "opt");
            EXPECT_EQ(v.impact, 1);
        }
    }
}

TEST(Startup, FileInfoScriptQuotesEveryPathAsOneLiteral)
{
    std::string s = startup::_file_info_script({ "C:\\a'b.lnk", "C:\\x\xE2\x80\x99y.exe" });
    EXPECT_NE(s.find("@('C:\\a''b.lnk','C:\\x\xE2\x80\x99\xE2\x80\x99y.exe')"), std::string::npos) << s;

    test::FakePlatform fake;
    EXPECT_TRUE(startup::_file_info({}).empty());
    EXPECT_TRUE(fake.powershell_scripts().empty()) << "no paths, no PowerShell";
    fake.on_powershell("WScript.Shell", R"({"C:\\s.lnk": {"target": "C:\\t.exe", "company": " Valve ", "desc": 5}, "C:\\u": 3})");
    auto info = startup::_file_info({ "C:\\s.lnk" });
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info["C:\\s.lnk"].target, "C:\\t.exe");
    EXPECT_EQ(info["C:\\s.lnk"].company, "Valve");
    EXPECT_EQ(info["C:\\s.lnk"].desc, "");
}

namespace {

struct PlainDir {
    fs::path root = fs::temp_directory_path() / ("pc-" + std::to_string(std::random_device {}()));
    PlainDir() { fs::create_directories(root); }
    ~PlainDir()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string file(const std::string& name) const { return (root / name).string(); }
};

// A PC with entries in HKCU and HKLM Run, the user's Startup folder and the common one.
struct StartupPc {
    test::FakePlatform fake;
    // Not under a folder named for the program, which would make every entry its own.
    PlainDir dir;
    settings::Store settings;
    std::string user_folder, common_folder, steam, spotify, discord, own;

    StartupPc()
    {
        clear_settings();
        fake.environment["APPDATA"] = dir.file("roaming");
        fake.environment["ProgramData"] = dir.file("data");
        user_folder = startup::USER_FOLDER();
        common_folder = startup::COMMON_FOLDER();
        steam = dir.file("steam.exe");
        spotify = dir.file("Spotify.exe");
        discord = dir.file("Update.exe");
        own = dir.file("Vorlix.exe");
        for (const auto& f : { steam, spotify, discord, own })
            test::write_file(f, "MZ");
        fake.set(Hive::CurrentUser, startup::RUN, "Steam", RegData::sz("\"" + steam + "\" -silent"));
        fake.set(Hive::CurrentUser, startup::RUN, "Discord", RegData::sz(discord + " --processStart Discord.exe"));
        fake.set(Hive::CurrentUser, startup::RUN, "", RegData::sz("default value"));
        fake.set(Hive::CurrentUser, startup::RUN, "Number", RegData::dword(1));
        fake.set(Hive::CurrentUser, startup::RUN, "Helper", RegData::sz(own));
        fake.set(Hive::LocalMachine, startup::RUN, "SecurityHealth", RegData::sz(dir.file("SecurityHealthSystray.exe")));
        fake.set(Hive::LocalMachine, startup::RUN32, "Gone", RegData::sz("C:\\nowhere\\gone.exe"));
        test::write_file(fs::path(user_folder) / "desktop.INI", "");
        test::write_file(fs::path(user_folder) / "Spotify.lnk", "");
        test::write_file(fs::path(user_folder) / "Empty target.lnk", "");
        fs::create_directories(fs::path(common_folder) / "a folder");
        ordered_json info {
            { (fs::path(user_folder) / "Spotify.lnk").string(), { { "target", spotify }, { "company", " Spotify AB " },
                                                        { "desc", "Spotify" } } },
            { (fs::path(user_folder) / "Empty target.lnk").string(), { { "target", "" } } },
            { steam, { { "target", steam }, { "company", "Valve" }, { "desc", "Steam" } } },
        };
        fake.on_powershell("WScript.Shell", info.dump());
    }
};

std::vector<std::string> ids(const std::vector<startup::StartupItem>& items)
{
    std::vector<std::string> out;
    for (const auto& it : items)
        out.push_back(it.id);
    return out;
}

} // namespace

TEST(Startup, ScanListsRatesAndSorts)
{
    StartupPc pc;
    pc.fake.set(Hive::CurrentUser, RUN_APPROVED, "Discord", RegData::binary(startup::approval_bytes(false, 1)));
    auto items = startup::scan();
    EXPECT_EQ(ids(items), (std::vector<std::string> { "hkcu|Steam", "ufolder|Spotify.lnk", "hklm32|Gone",
                              "hklm|SecurityHealth", "cfolder|a folder", "ufolder|Empty target.lnk", "hkcu|Helper",
                              "hkcu|Discord" }));
    auto scripts = pc.fake.powershell_scripts();
    ASSERT_EQ(scripts.size(), 1u) << "one PowerShell run for every path";
    EXPECT_EQ(scripts[0].find(pc.steam), scripts[0].rfind(pc.steam)) << "each path asked for once";

    auto& steam = items[0];
    EXPECT_EQ(steam.src, "hkcu");
    EXPECT_EQ(steam.cmd, "\"" + pc.steam + "\" -silent");
    EXPECT_EQ(steam.path, pc.steam);
    EXPECT_EQ(steam.company, "Valve");
    EXPECT_TRUE(steam.enabled && steam.exists && !steam.admin);
    EXPECT_EQ(steam.kind, "off");
    EXPECT_EQ(steam.impact_text, "сильно");

    auto& spotify = items[1];
    EXPECT_EQ(spotify.name, "Spotify");
    EXPECT_EQ(spotify.path, (fs::path(pc.user_folder) / "Spotify.lnk").string());
    EXPECT_EQ(spotify.target, pc.spotify) << "the shortcut's target";
    EXPECT_EQ(spotify.company, "Spotify AB");
    EXPECT_EQ(spotify.label, "Spotify");
    EXPECT_EQ(spotify.impact, 2);

    auto& gone = items[2];
    EXPECT_FALSE(gone.exists);
    EXPECT_TRUE(gone.admin);
    EXPECT_EQ(gone.label, "Файл программы не найден — запись осталась от удалённой программы");
    EXPECT_EQ(gone.impact, 0);
    EXPECT_EQ(gone.impact_text, "нет");

    auto& own = items[6];
    EXPECT_EQ(own.label, "Vorlix");
    EXPECT_EQ(own.kind, "opt");
    EXPECT_EQ(own.impact, 1);

    auto& empty_target = items[5];
    EXPECT_EQ(empty_target.target, empty_target.path) << "an empty target keeps the shortcut's own path";
    EXPECT_TRUE(empty_target.exists);
    EXPECT_EQ(items[4].kind, "opt") << "a subfolder is an entry too";
    EXPECT_EQ(items[3].kind, "off") << "the file of SecurityHealth is missing, so not kept";
    EXPECT_FALSE(items.back().enabled);

    // The program's own entry whose file has gone is left behind like any other.
    fs::remove(pc.own);
    for (const auto& it : startup::scan()) {
        if (it.id == "hkcu|Helper") {
            EXPECT_EQ(it.impact, 0);
        }
    }

    pc.fake.windows = false;
    EXPECT_TRUE(startup::scan().empty());
}

TEST(Startup, ScanGoesOnWithoutFileDetails)
{
    StartupPc pc;
    pc.fake.rules.clear();
    pc.fake.on_powershell("WScript.Shell", "Exception calling CreateShortcut");
    auto items = startup::scan();
    ASSERT_EQ(items.size(), 8u);
    for (const auto& it : items) {
        EXPECT_EQ(it.target, it.path);
        EXPECT_EQ(it.company, "");
    }
    EXPECT_EQ(items[0].label, "Steam") << "classified by name and path alone";
}

TEST(Startup, SwitchingWritesApprovalValuesAndRemembersTheFirstState)
{
    StartupPc pc;
    for (const char* id : { "hkcu", "nope|Steam", "hkcu|", "|Steam", "HKCU|Steam" }) {
        SCOPED_TRACE(id);
        auto r = startup::set_enabled(pc.settings, id, false);
        EXPECT_FALSE(r);
        EXPECT_EQ(test::refusal(r), "Неизвестная запись");
    }
    pc.fake.admin = false;
    for (const char* id : { "hklm|SecurityHealth", "hklm32|Gone", "cfolder|a folder" }) {
        SCOPED_TRACE(id);
        auto r = startup::set_enabled(pc.settings, id, false);
        EXPECT_FALSE(r);
        EXPECT_EQ(test::refusal(r), "admin");
    }
    EXPECT_EQ(startup::changed_count(pc.settings), 0);

    auto before = pc.fake.read(Hive::CurrentUser, startup::RUN, "Steam");
    auto t0 = startup::filetime_now();
    ASSERT_TRUE(startup::set_enabled(pc.settings, "hkcu|Steam", false));
    auto off = approval_of(pc.fake, Hive::CurrentUser, RUN_APPROVED, "Steam");
    ASSERT_EQ(off.size(), 12u);
    EXPECT_EQ(off.substr(0, 4), std::string("\x03\0\0\0", 4));
    std::uint64_t ft = 0;
    for (int i = 7; i >= 0; --i)
        ft = (ft << 8) | static_cast<unsigned char>(off[4 + i]);
    EXPECT_GE(ft, t0);
    EXPECT_LE(ft, startup::filetime_now());
    EXPECT_EQ(pc.fake.read(Hive::CurrentUser, startup::RUN, "Steam"), before) << "the Run value stays";

    ASSERT_TRUE(startup::set_enabled(pc.settings, "hkcu|Steam", true));
    EXPECT_EQ(approval_of(pc.fake, Hive::CurrentUser, RUN_APPROVED, "Steam"), std::string(1, '\x02') + std::string(11, '\0'));
    ASSERT_TRUE(startup::set_enabled(pc.settings, "ufolder|Spotify.lnk", false));
    EXPECT_EQ(approval_of(pc.fake, Hive::CurrentUser, std::string(startup::APPROVED) + "\\StartupFolder", "Spotify.lnk")[0], '\x03');
    EXPECT_TRUE(fs::exists(fs::path(pc.user_folder) / "Spotify.lnk"));
    EXPECT_EQ(pc.settings.load()["startup_orig"], ordered_json::parse(R"({"hkcu|Steam": true, "ufolder|Spotify.lnk": true})"));

    // A failed write stores nothing.
    pc.fake.deny_write = [](Hive, const std::string&) { return true; };
    auto failed = startup::set_enabled(pc.settings, "hkcu|Discord", false);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(test::refusal(failed).empty());
    EXPECT_EQ(startup::changed_count(pc.settings), 2);
}

TEST(Startup, CleanupThenRestore)
{
    StartupPc pc;
    pc.fake.admin = false;
    EXPECT_EQ(startup::restore(pc.settings).count, 0);
    auto r = startup::cleanup(pc.settings);
    // Steam and Spotify are "off"; Gone (missing file) too, but its source needs elevation;
    // the missing SecurityHealth likewise.
    EXPECT_EQ(r.done, (std::vector<std::string> { "Steam", "Spotify" }));
    EXPECT_EQ(r.skipped, (std::vector<std::string> { "Gone", "SecurityHealth" }));
    pc.fake.admin = true;
    r = startup::cleanup(pc.settings);
    EXPECT_EQ(r.done, (std::vector<std::string> { "Gone", "SecurityHealth" }));
    EXPECT_EQ(startup::changed_count(pc.settings), 4);

    pc.fake.admin = false;
    auto back = startup::restore(pc.settings);
    EXPECT_FALSE(back.status);
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.left, 2);
    EXPECT_EQ(approval_of(pc.fake, Hive::CurrentUser, RUN_APPROVED, "Steam")[0], '\x02');
    pc.fake.admin = true;
    back = startup::restore(pc.settings);
    EXPECT_TRUE(back.status);
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.left, 0);
    EXPECT_EQ(pc.settings.load()["startup_orig"], ordered_json::object());
    for (const auto& it : startup::scan()) {
        EXPECT_TRUE(it.enabled) << it.id;
    }
}

TEST(Startup, Routes)
{
    StartupPc pc;
    server::State st;
    ASSERT_TRUE(st.settings.update({ { "startup_orig", { { "bogus|x", false }, { "hkcu|Discord", true } } } }));
    auto list = test::api_json(st, "GET", "/api/startup");
    EXPECT_EQ(list["ok"], true);
    EXPECT_EQ(list["changed"], 2);
    EXPECT_EQ(list["admin"], true);
    ASSERT_EQ(list["items"].size(), 8u);
    std::vector<std::string> keys;
    for (auto it = list["items"][0].begin(); it != list["items"][0].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "id", "src", "name", "cmd", "path", "enabled", "admin", "target", "company",
                        "desc", "exists", "label", "kind", "impact", "impact_text" }));

    EXPECT_EQ(test::post_json(st, "/api/startup/toggle", { { "enabled", 0 } }),
        ordered_json::parse(R"({"ok": false, "error": "Неизвестная запись"})"));
    EXPECT_EQ(test::post_json(st, "/api/startup/toggle", { { "id", "hkcu|Steam" }, { "enabled", "" } }),
        ordered_json::parse(R"({"ok": true})"));
    EXPECT_EQ(approval_of(pc.fake, Hive::CurrentUser, RUN_APPROVED, "Steam")[0], '\x03');
    auto cleaned = test::post_json(st, "/api/startup/cleanup");
    EXPECT_EQ(cleaned["ok"], true);
    EXPECT_TRUE(cleaned["done"].is_array());
    EXPECT_EQ(test::post_json(st, "/api/startup/restore"), ordered_json::parse(R"({"ok": true, "count": 5, "left": 0})"))
        << "the bogus id is dropped without a write";
}

TEST(Startup, ConcurrentSwitchesKeepEveryRememberedState)
{
    StartupPc pc;
    const std::vector<std::string> names { "Steam", "Discord", "Helper" };
    std::vector<std::thread> threads;
    for (const auto& name : names)
        threads.emplace_back([&pc, name] {
            for (int i = 0; i < 5; ++i)
                startup::set_enabled(pc.settings, "hkcu|" + name, i % 2 == 1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(startup::changed_count(pc.settings), 3);
    for (const auto& name : names)
        EXPECT_EQ(approval_of(pc.fake, Hive::CurrentUser, RUN_APPROVED, name)[0], '\x03') << name;
}
