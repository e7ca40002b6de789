#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/base/data_folder.h"
#include "core/base/elevation.h"
#include "core/tweaks/power_guid.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/base/state_files.h"
#include "platform/utf8.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using platform::Hive;
using platform::RegData;
using platform::RegType;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

TEST(System, NeutralResultsOffWindows)
{
    test::FakePlatform fake;
    fake.windows = false;
    fake.on_command("", 0, "would have run");
    fake.set(Hive::CurrentUser, "Software\\X", "v", RegData::dword(7));

    EXPECT_EQ(system::run("echo hi"), (system::RunResult { 1, "не Windows" }));
    EXPECT_EQ(system::powershell("Get-Date"), "");
    EXPECT_EQ(system::ps_json("Get-Date"), ordered_json::array());
    EXPECT_EQ(system::reg_read(system::HKCU, "Software\\X", "v"), system::RegValue {});
    EXPECT_TRUE(system::reg_subkeys(system::HKCU, "Software").empty());
    EXPECT_FALSE(system::is_admin());
    auto w = system::reg_write(system::HKCU, "Software\\X", "v", std::uint64_t { 1 });
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().message, "Реестр доступен только в Windows");
    EXPECT_FALSE(system::elevate([] { FAIL() << "must not exit"; }));
    EXPECT_EQ(fake.relaunches, 0);
    EXPECT_TRUE(fake.commands.empty()) << "nothing may be started off Windows";
}

TEST(System, RealBackendOffWindowsIsNeutralToo)
{
    // The posix backend itself, without the fake.
    EXPECT_FALSE(system::IS_WINDOWS());
    EXPECT_EQ(system::run("exit 3").code, 1);
    EXPECT_EQ(system::ps_json("Get-Date"), ordered_json::array());
    EXPECT_FALSE(system::reg_read(system::HKLM, "SOFTWARE", "x").exists);
}

// ---- data folder migration ------------------------------------------------------------

TEST(Migration, CopiesOlderFolderWithoutWindowProfiles)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    fs::path old = tmp.path() / "Brannik";
    test::write_file(old / "settings.json", "{\"a\": 1}");
    test::write_file(old / "window" / "Default" / "Cookies", "x");
    test::write_file(old / "sub" / "window" / "deep.txt", "x");
    test::write_file(old / "sub" / "window.txt", "kept: only entries named exactly window are skipped");
    test::write_file(old / "sub" / "bench.json", "[]");
    auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    fs::last_write_time(old / "settings.json", stamp);

    std::string dir = system::migrate_data_folder(tmp.str());

    fs::path now = tmp.path() / "Vorlix";
    EXPECT_EQ(dir, now.string());
    EXPECT_EQ(test::read_file(now / "settings.json"), "{\"a\": 1}");
    EXPECT_EQ(test::read_file(now / "sub" / "bench.json"), "[]");
    EXPECT_TRUE(fs::exists(now / "sub" / "window.txt"));
    EXPECT_FALSE(fs::exists(now / "window"));
    EXPECT_FALSE(fs::exists(now / "sub" / "window"));
    auto copied = fs::last_write_time(now / "settings.json");
    EXPECT_LT(std::chrono::abs(copied - stamp), std::chrono::seconds(2)) << "file times are kept";
    EXPECT_TRUE(fs::exists(old / "settings.json")) << "the older folder stays";
}

TEST(Migration, LinksInTheOlderFolderAreNotFollowed)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    fs::path old = tmp.path() / "Brannik";
    test::write_file(old / "settings.json", "{}");
    test::write_file(tmp.path() / "elsewhere" / "private.txt", "not ours");
    test::write_file(old / "junction" / "inside.txt", "behind a junction");
    fs::create_directory_symlink(tmp.path() / "elsewhere", old / "linked");
    fs::create_directory_symlink(old, old / "loop");
    fake.links.insert((old / "junction").string());

    system::migrate_data_folder(tmp.str());

    fs::path now = tmp.path() / "Vorlix";
    EXPECT_TRUE(fs::exists(now / "settings.json"));
    EXPECT_FALSE(fs::exists(now / "linked")) << "a folder link is neither entered nor copied";
    EXPECT_FALSE(fs::exists(now / "loop"));
    EXPECT_FALSE(fs::exists(now / "junction"));
}

TEST(Migration, NothingCopiedWhenDataFolderExists)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    test::write_file(tmp.path() / "Brannik" / "settings.json", "old");
    fs::create_directories(tmp.path() / "Vorlix");

    system::migrate_data_folder(tmp.str());

    EXPECT_FALSE(fs::exists(tmp.path() / "Vorlix" / "settings.json"));
}

TEST(Migration, NoOlderFolderCreatesNothing)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    system::migrate_data_folder(tmp.str());
    EXPECT_FALSE(fs::exists(tmp.path() / "Vorlix")) << "writers create the folder when they first write";
}

// ---- write_json ------------------------------------------------------------------------

TEST(WriteJson, LayoutOneLineAndIndented)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    ordered_json data = { { "reg", ordered_json::object() }, { "name", "Привет \"мир\"\n" }, { "list", { 1, 2.5, true, nullptr } },
        { "nested", { { "a", ordered_json::array() } } } };
    struct Case {
        int indent;
        std::string expected;
    };
    const Case cases[] = {
        { -1, "{\"reg\": {}, \"name\": \"Привет \\\"мир\\\"\\n\", \"list\": [1, 2.5, true, null], \"nested\": {\"a\": []}}" },
        { 2, "{\r\n  \"reg\": {},\r\n  \"name\": \"Привет \\\"мир\\\"\\n\",\r\n  \"list\": [\r\n    1,\r\n    2.5,\r\n    true,\r\n"
             "    null\r\n  ],\r\n  \"nested\": {\r\n    \"a\": []\r\n  }\r\n}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indent);
        std::string path = tmp.file("f.json");
        ASSERT_TRUE(system::write_json(path, data, c.indent));
        EXPECT_EQ(test::read_file(path), c.expected);
    }
    ASSERT_TRUE(system::write_json(tmp.file("empty.json"), { { "reg", ordered_json::object() }, { "cmds", ordered_json::object() } }));
    EXPECT_EQ(test::read_file(tmp.file("empty.json")), "{\"reg\": {}, \"cmds\": {}}");
}

TEST(WriteJson, CreatesMissingFoldersAndSurvivesBadText)
{
    test::FakePlatform fake;
    test::TempDir tmp;
    std::string path = (tmp.path() / "a" / "b" / "c.json").string();
    ASSERT_TRUE(system::write_json(path, ordered_json { { "bad", std::string("ok\xff\xfe") } }));
    EXPECT_EQ(test::read_file(path), "{\"bad\": \"ok\xEF\xBF\xBD\xEF\xBF\xBD\"}") << "ill-formed UTF-8 is replaced, never thrown";
}

TEST(WriteJson, FailureKeepsTargetAndLeavesNoTemporaryFile)
{
    test::TempDir tmp;
    std::string path = tmp.file("settings.json");
    test::write_file(path, "{\"old\": true}");
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "write fails" : "rename fails");
        test::FakePlatform fake;
        fake.fail_writes = which == 0;
        fake.fail_replace = which == 1;
        auto r = system::write_json(path, ordered_json { { "new", true } });
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find("settings.json"), std::string::npos);
        EXPECT_EQ(test::read_file(path), "{\"old\": true}");
        int files = 0;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1) << "no temporary file left behind";
    }
}

TEST(WriteJson, ConcurrentWritersNeverMix)
{
    test::TempDir tmp;
    std::string path = tmp.file("c.json");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                ASSERT_TRUE(system::write_json(path, ordered_json { { "t", t }, { "pad", std::string(4000, 'x') } }));
        });
    for (auto& th : threads)
        th.join();
    auto parsed = ordered_json::parse(test::read_file(path), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed["pad"].get<std::string>().size(), 4000u);
}

// ---- run, powershell, ps_json ------------------------------------------------------------

TEST(Run, CommandProcessorLineAndResults)
{
    test::FakePlatform fake;
    fake.environment["ComSpec"] = "C:\\Windows\\system32\\cmd.exe";
    // "Привет" in code page 866 on standard output, "ошибка" on standard error.
    fake.on_command("exit 3", 3, "\x8F\xE0\xA8\xA2\xA5\xE2 ", "\xAE\xE8\xA8\xA1\xAA\xA0");
    fake.on_timeout("ping -n 100");
    fake.on_start_failure("nothing");

    auto r = system::run("echo a & exit 3");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.output, "Привет ошибка") << "output then error, decoded as code page 866";
    ASSERT_FALSE(fake.commands.empty());
    EXPECT_EQ(fake.commands[0].program, "C:\\Windows\\system32\\cmd.exe");
    EXPECT_EQ(fake.commands[0].raw_args, "/d /s /c \"echo a & exit 3\"");

    auto t = system::run("ping -n 100 127.0.0.1", 2);
    EXPECT_EQ(t.code, 1);
    EXPECT_FALSE(t.output.empty());
    auto f = system::run("nothing");
    EXPECT_EQ(f.code, 1);
    EXPECT_NE(f.output.find("Не удалось запустить"), std::string::npos);
}

TEST(Run, EveryCp866ByteDecodes)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string text = utf8::from_cp866(all);
    EXPECT_TRUE(utf8::valid(text));
    EXPECT_EQ(utf8::from_cp866("\xF0\xF1\xFC"), "Ёё№");
    EXPECT_EQ(utf8::from_cp866("\xC4\xDB\xFF"), "─█\u00A0");
}

TEST(Run, DecodesInTheCodePageOfTheChildsConsole)
{
    struct Case {
        unsigned code_page;
        const char* bytes;  // "Видеокарта NVIDIA" as a console on that page writes it
    } cases[] = {
        { 866, "\x82\xA8\xA4\xA5\xAE\xAA\xA0\xE0\xE2\xA0 NVIDIA" },
        { 1251, "\xC2\xE8\xE4\xE5\xEE\xEA\xE0\xF0\xF2\xE0 NVIDIA" },
        { 65001, "Видеокарта NVIDIA" },
        // A page without a table of its own is read as 866, as all output was before.
        { 437, "\x82\xA8\xA4\xA5\xAE\xAA\xA0\xE0\xE2\xA0 NVIDIA" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code_page);
        test::FakePlatform fake;
        fake.code_page = c.code_page;
        fake.on_command("driverquery", 0, c.bytes);
        EXPECT_EQ(system::run("driverquery /v").output, "Видеокарта NVIDIA");
        EXPECT_EQ(system::run_args("driverquery", { "/v" }).output, "Видеокарта NVIDIA");
    }
}

TEST(Run, EveryCp1251ByteDecodes)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string text = utf8::from_cp1251(all);
    EXPECT_TRUE(utf8::valid(text));
    EXPECT_EQ(utf8::characters(text), 256u);
    EXPECT_EQ(utf8::from_cp1251("\xA8\xB8\xB9"), "Ёё№");
    EXPECT_EQ(utf8::from_cp1251("\xC0\xDF\xE0\xFF"), "АЯая");
    EXPECT_EQ(utf8::from_cp1251("\x88\x96\xAB\xBB"), "€–«»");
    EXPECT_EQ(utf8::from_cp1251("\x98\xA0\xAD"), "\u0098\u00A0\u00AD");
    EXPECT_EQ(utf8::from_console("\xC2\xE8\xE4", 1251), "Вид");
    EXPECT_EQ(utf8::from_console("\xC2\xE8\xE4", 866), "┬шф");
    EXPECT_EQ(utf8::from_console("ok \xFF", 65001), "ok \uFFFD");
}

// Lengths and cuts count characters, never bytes: the texts are mostly Russian, and a cut
// inside a character would leave invalid UTF-8 for the service or the window.
TEST(Utf8, CharactersAndTheFirstOnes)
{
    struct Case {
        std::string_view text;
        std::size_t n;
        std::size_t characters;
        std::string_view first;
    };
    const Case cases[] = {
        { "", 3, 0, "" },
        { "abc", 0, 3, "" },
        { "abc", 3, 3, "abc" },
        { "Привет", 2, 6, "Пр" },
        { "Привет", 6, 6, "Привет" },
        { "Привет", 60, 6, "Привет" },
        { "a\U0001F3AEb", 2, 3, "a\U0001F3AE" }, // four bytes, one character
        // Stray continuation bytes and a cut-off sequence are a character each: a run of them
        // once made a "short" text as long as its input.
        { "\xB9\xB9\xB9\xB9", 2, 4, "\xB9\xB9" },
        { "a\xD0", 1, 2, "a" },
        { "\xD0\xD0\x9F", 2, 2, "\xD0\xD0\x9F" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::characters(c.text), c.characters) << c.text;
        EXPECT_EQ(utf8::first_characters(c.text, c.n), c.first) << c.text << " " << c.n;
    }
}

TEST(PowerShell, ExactArgumentsAndFailures)
{
    test::FakePlatform fake;
    fake.on_powershell("Get-CimInstance", "Intel\xff Core");
    fake.on_timeout("Start-Sleep");

    EXPECT_EQ(system::powershell("Get-CimInstance Win32_Processor"), "Intel Core") << "invalid bytes dropped";
    ASSERT_EQ(fake.commands.size(), 1u);
    EXPECT_EQ(fake.commands[0].program, "powershell");
    EXPECT_EQ(fake.commands[0].args,
        (std::vector<std::string> { "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
            "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; Get-CimInstance Win32_Processor" }));
    EXPECT_EQ(system::powershell("Start-Sleep 100", 1), "");
}

TEST(PsJson, AlwaysAList)
{
    struct Case {
        const char* name;
        std::string out;
        ordered_json expected;
    };
    const Case cases[] = {
        { "one object", "{\"Name\":\"RTX 3060\"}\r\n", ordered_json::parse(R"([{"Name":"RTX 3060"}])") },
        { "array", "[{\"a\":1},{\"a\":2}]", ordered_json::parse(R"([{"a":1},{"a":2}])") },
        { "nothing", "", ordered_json::array() },
        { "white space", " \r\n\t", ordered_json::array() },
        { "not JSON", "Get-CimInstance : Access denied", ordered_json::array() },
        { "scalar", "42", ordered_json::parse("[42]") },
        { "byte-order mark", "\xEF\xBB\xBF{\"a\":1}", ordered_json::parse(R"([{"a":1}])") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakePlatform fake;
        fake.on_powershell("Get-Thing", c.out);
        EXPECT_EQ(system::ps_json("Get-Thing"), c.expected);
        ASSERT_EQ(fake.powershell_scripts().size(), 1u);
        EXPECT_NE(fake.powershell_scripts()[0].find("Get-Thing | ConvertTo-Json -Depth 3 -Compress"), std::string::npos);
    }
}

// ---- registry --------------------------------------------------------------------------

TEST(Registry, ReadMapsEveryType)
{
    test::FakePlatform fake;
    const std::string key = "Software\\Vorlix Test";
    RegData expand { RegType::ExpandSz, 0, "%SystemRoot%\\x", {}, {} };
    RegData multi { RegType::MultiSz, 0, {}, { "a", "б" }, {} };
    RegData binary { RegType::Binary, 0, {}, {}, std::string("\x02\x00\xff", 3) };
    fake.set(Hive::CurrentUser, key, "dw", RegData::dword(0xFFFFFFFFu));
    fake.set(Hive::CurrentUser, key, "qw", RegData::qword(1ull << 40));
    fake.set(Hive::CurrentUser, key, "s", RegData::sz("текст"));
    fake.set(Hive::CurrentUser, key, "e", expand);
    fake.set(Hive::CurrentUser, key, "m", multi);
    fake.set(Hive::CurrentUser, key, "b", binary);

    using V = system::RegValue;
    struct Case {
        const char* name;
        V expected;
    };
    const Case cases[] = {
        { "dw", V { true, std::uint64_t { 4294967295u }, system::RegType::Dword } },
        { "qw", V { true, std::uint64_t { 1ull << 40 }, system::RegType::Qword } },
        { "s", V { true, std::string("текст"), system::RegType::Sz } },
        { "e", V { true, std::string("%SystemRoot%\\x"), system::RegType::Sz } },
        { "m", V { true, std::vector<std::string> { "a", "б" }, system::RegType::Sz } },
        { "b", V { true, system::Bytes { std::string("\x02\x00\xff", 3) }, system::RegType::Sz } },
        { "missing", V { false, std::monostate {}, std::nullopt } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(system::reg_read(system::HKCU, key, c.name), c.expected);
    }
    EXPECT_EQ(system::reg_read(system::HKCU, "Software\\Missing", "dw"), V {});
    EXPECT_EQ(system::reg_value_json(system::Bytes { std::string("\x02\x00\xff", 3) }), ordered_json::parse("[2, 0, 255]"));
}

TEST(Registry, WriteDeleteAndSubkeys)
{
    test::FakePlatform fake;
    ASSERT_TRUE(system::reg_write(system::HKLM, "SYSTEM\\A\\B", "n", std::uint64_t { 4294967295u }));
    ASSERT_TRUE(system::reg_write(system::HKLM, "SYSTEM\\A\\B", "s", std::string("v"), system::RegType::Sz));
    ASSERT_TRUE(system::reg_write(system::HKLM, "SYSTEM\\A\\C", "q", std::uint64_t { 5 }, system::RegType::Qword));
    EXPECT_EQ(system::reg_read(system::HKLM, "SYSTEM\\A\\B", "n").value, system::RegPayload { std::uint64_t { 4294967295u } });
    EXPECT_EQ(system::reg_subkeys(system::HKLM, "SYSTEM\\A"), (std::vector<std::string> { "B", "C" }));

    using K = system::RegType;
    struct Bad {
        system::RegWriteValue value;
        K kind;
        const char* text;
    };
    const Bad bad[] = {
        { std::uint64_t { 1ull << 32 }, K::Dword, "DWORD" },
        { std::string("1"), K::Dword, "числом" },
        { std::uint64_t { 1 }, K::Sz, "текстом" },
        { std::uint64_t { 1 }, K::Binary, "тип" },
    };
    for (const auto& b : bad) {
        auto r = system::reg_write(system::HKLM, "SYSTEM\\A", "x", b.value, b.kind);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(b.text), std::string::npos) << r.error().message;
    }

    fake.deny_write = [](Hive h, const std::string&) { return h == Hive::LocalMachine; };
    auto denied = system::reg_write(system::HKLM, "SYSTEM\\A\\B", "n", std::uint64_t { 1 });
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().code, 5);
    fake.deny_write = nullptr;

    system::reg_delete(system::HKLM, "SYSTEM\\A\\B", "n");
    system::reg_delete(system::HKLM, "SYSTEM\\Missing", "n");  // ignored
    EXPECT_FALSE(system::reg_read(system::HKLM, "SYSTEM\\A\\B", "n").exists);
    EXPECT_TRUE(system::reg_read(system::HKLM, "SYSTEM\\A\\B", "s").exists);
}

// ---- GUIDs and elevation -----------------------------------------------------------------

TEST(Guid, FoundAnywhereInText)
{
    EXPECT_EQ(system::find_guid("Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)"),
        "381b4222-f694-41f0-9685-ff5bb260df2e");
    EXPECT_EQ(system::find_guid("x E9A42B02-D5DF-448D-AA00-03F14749EB61y"), "E9A42B02-D5DF-448D-AA00-03F14749EB61");
    EXPECT_EQ(system::find_guid("381b4222-f694-41f0-9685-ff5bb260df2"), std::nullopt);
    EXPECT_EQ(system::find_guid(""), std::nullopt);
}

TEST(Elevate, ExitsOneAndAHalfSecondsAfterAnAcceptedRelaunch)
{
    test::FakePlatform fake;
    fake.relaunch_accepted = false;
    EXPECT_FALSE(system::elevate([] { ADD_FAILURE() << "a refused prompt must not end the process"; }));
    EXPECT_EQ(fake.relaunches, 1);

    fake.relaunch_accepted = true;
    auto started = std::chrono::steady_clock::now();
    std::atomic<bool> exited { false };
    std::atomic<long long> after_ms { 0 };
    EXPECT_TRUE(system::elevate([&] {
        after_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        exited = true;
    }));
    EXPECT_FALSE(exited.load()) << "the reply is sent before the process ends";
    for (int i = 0; i < 400 && !exited; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(exited.load());
    EXPECT_GE(after_ms.load(), 1500);
}
