#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/journal/journal.h"
#include "core/base/registry.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using platform::Hive;
using platform::RegData;

namespace {

struct Journal {
    test::FakePlatform fake;
    test::TempDir dir;
    std::string file = dir.file("backup.json");
    system::Backup backup { file };
};

std::uint64_t dword(system::Hive hive, const char* path, const char* name)
{
    auto v = system::reg_read(hive, path, name);
    return v.exists ? std::get<std::uint64_t>(v.value) : 0xDEADull;
}

} // namespace

TEST(Backup, FirstStateIsKeptAcrossChanges)
{
    Journal j;
    j.fake.set(Hive::CurrentUser, "Software\\A", "v", RegData::dword(7));
    j.backup.remember_reg(system::HKCU, "Software\\A", "v");
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "v", std::uint64_t { 1 }));
    j.backup.remember_reg(system::HKCU, "Software\\A", "v");
    j.backup.remember_cmds("t", { "first" });
    j.backup.remember_cmds("t", { "second" });
    auto data = j.backup.data();
    // The time of the first change comes with it, for the list of changes.
    ASSERT_TRUE(data["reg"]["HKCU\\Software\\A\\v"]["at"].is_number_integer());
    ASSERT_TRUE(data["cmds_at"]["t"].is_number_integer());
    data["reg"]["HKCU\\Software\\A\\v"].erase("at");
    EXPECT_EQ(data["reg"]["HKCU\\Software\\A\\v"],
        ordered_json::parse(R"({"hive": "HKCU", "path": "Software\\A", "name": "v", "existed": true, "value": 7, "kind": "dword"})"));
    EXPECT_EQ(data["cmds"]["t"], ordered_json::parse(R"(["first"])"));
}

TEST(Backup, RestoreAllCountsEntriesAndEmptiesTheFile)
{
    Journal j;
    j.fake.set(Hive::CurrentUser, "Software\\A", "one", RegData::dword(1));
    j.fake.set(Hive::LocalMachine, "SOFTWARE\\B", "two", RegData::sz("два"));
    for (const char* name : { "one", "missing" })
        j.backup.remember_reg(system::HKCU, "Software\\A", name);
    j.backup.remember_reg(system::HKLM, "SOFTWARE\\B", "two");
    j.backup.remember_cmds("x", { "cmd a1", "cmd a2", "cmd a3" });
    j.backup.remember_cmds("y", { "cmd b1", "cmd b2", "cmd b3" });
    auto missing = j.backup.data()["reg"]["HKCU\\Software\\A\\missing"];
    missing.erase("at");
    EXPECT_EQ(missing,
        ordered_json::parse(R"({"hive": "HKCU", "path": "Software\\A", "name": "missing", "existed": false, "value": null, "kind": null})"));
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "one", std::uint64_t { 0 }));
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "missing", std::uint64_t { 0 }));
    ASSERT_TRUE(system::reg_write(system::HKLM, "SOFTWARE\\B", "two", std::string("x"), system::RegType::Sz));
    ASSERT_TRUE(j.backup.save());

    EXPECT_EQ(j.backup.restore_all().count, 5);

    EXPECT_EQ(dword(system::HKCU, "Software\\A", "one"), 1u);
    EXPECT_FALSE(system::reg_read(system::HKCU, "Software\\A", "missing").exists) << "a value that did not exist is deleted again";
    EXPECT_EQ(system::reg_read(system::HKLM, "SOFTWARE\\B", "two").value, system::RegPayload { std::string("два") });
    int lines = 0;
    for (const auto& c : j.fake.commands)
        lines += c.raw_args && c.raw_args->find("cmd ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(test::read_file(j.file), "{\r\n  \"reg\": {},\r\n  \"cmds\": {}\r\n}");
    EXPECT_FALSE(j.backup.has_changes());
}

TEST(Backup, AFailedRestoreStaysInTheJournal)
{
    Journal j;
    j.fake.set(Hive::LocalMachine, "SYSTEM\\Locked", "v", RegData::dword(1));
    j.fake.set(Hive::CurrentUser, "Software\\Open", "v", RegData::dword(2));
    j.backup.remember_reg(system::HKLM, "SYSTEM\\Locked", "v");
    j.backup.remember_reg(system::HKCU, "Software\\Open", "v");
    j.fake.deny_write = [](Hive h, const std::string&) { return h == Hive::LocalMachine; };

    EXPECT_EQ(j.backup.restore_all().count, 1) << "the failing entry is not counted";
    EXPECT_TRUE(j.backup.has_reg("HKLM\\SYSTEM\\Locked\\v")) << "kept for a later attempt";
    EXPECT_FALSE(j.backup.has_reg("HKCU\\Software\\Open\\v"));

    auto r = j.backup.restore_tweak({ "HKLM\\SYSTEM\\Locked\\v" }, "t");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, 5);
    EXPECT_TRUE(j.backup.has_reg("HKLM\\SYSTEM\\Locked\\v"));

    j.fake.deny_write = nullptr;
    system::Backup reloaded(j.file);
    EXPECT_TRUE(reloaded.has_reg("HKLM\\SYSTEM\\Locked\\v")) << "and saved that way";
    EXPECT_EQ(reloaded.restore_all().count, 1);
}

TEST(Backup, RestoreTweakOfUnknownKeysStillRunsItsCommands)
{
    Journal j;
    j.fake.set(Hive::CurrentUser, "Software\\A", "v", RegData::dword(9));
    j.backup.remember_cmds("hibernate_off", { "powercfg -h on" });
    ASSERT_TRUE(j.backup.restore_tweak({ "HKCU\\Software\\A\\v" }, "hibernate_off"));
    EXPECT_EQ(dword(system::HKCU, "Software\\A", "v"), 9u);
    ASSERT_EQ(j.fake.commands.size(), 1u);
    EXPECT_EQ(j.fake.commands[0].raw_args, "/d /s /c \"powercfg -h on\"");
    EXPECT_FALSE(j.backup.has_changes());
}

TEST(Backup, OtherValueTypesComeBackExactly)
{
    Journal j;
    RegData expand { platform::RegType::ExpandSz, 0, "%SystemRoot%\\x", {}, {} };
    RegData binary { platform::RegType::Binary, 0, {}, {}, std::string("\x01\x00\xff", 3) };
    j.fake.set(Hive::CurrentUser, "Software\\A", "e", expand);
    j.fake.set(Hive::CurrentUser, "Software\\A", "b", binary);
    j.backup.remember_reg(system::HKCU, "Software\\A", "e");
    j.backup.remember_reg(system::HKCU, "Software\\A", "b");
    ASSERT_TRUE(j.backup.save());
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "e", std::uint64_t { 1 }));
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "b", std::uint64_t { 1 }));

    system::Backup reloaded(j.file);
    EXPECT_EQ(reloaded.restore_all().count, 2);
    EXPECT_EQ(j.fake.read(Hive::CurrentUser, "Software\\A", "e"), expand);
    EXPECT_EQ(j.fake.read(Hive::CurrentUser, "Software\\A", "b"), binary);

    // The same from the journal still in memory, whose bytes were never written and read.
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "b", std::uint64_t { 1 }));
    EXPECT_EQ(j.backup.restore_all().count, 2);
    EXPECT_EQ(j.fake.read(Hive::CurrentUser, "Software\\A", "b"), binary);
}

TEST(Backup, DamagedFilesReadAsEmpty)
{
    test::FakePlatform fake;
    test::TempDir dir;
    struct Case {
        const char* text;
        bool reg, cmds;
    };
    const Case cases[] = {
        { "not json", false, false },
        { "[1, 2]", false, false },
        { R"({"reg": {"k": {"existed": false}}})", true, false },
        { R"({"reg": [], "cmds": {"t": ["x"]}})", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::write_file(dir.path() / "b.json", c.text);
        system::Backup b(dir.file("b.json"));
        auto d = b.data();
        EXPECT_EQ(d["reg"].empty(), !c.reg);
        EXPECT_EQ(d["cmds"].empty(), !c.cmds);
    }
    EXPECT_EQ(test::damaged_copies(dir.path(), "b.json"), (std::vector<std::string> { cases[1].text, cases[0].text }))
        << "each damaged journal is kept aside, none over another";
    system::Backup missing(dir.file("none.json"));
    EXPECT_TRUE(test::damaged_copies(dir.path(), "none.json").empty());
    EXPECT_EQ(missing.data(), ordered_json::parse(R"({"reg": {}, "cmds": {}})"));
}

TEST(RestorePoint, ExactScriptsAndResult)
{
    struct Case {
        const char* checkpoint_output;
        bool expected;
    };
    const Case cases[] = { { "OK\r\n", true }, { "Служба теневого копирования отключена", false }, { "", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checkpoint_output);
        test::FakePlatform fake;
        fake.on_powershell("Checkpoint-Computer", c.checkpoint_output);
        EXPECT_EQ(system::create_restore_point(), c.expected);
        auto scripts = fake.powershell_scripts();
        ASSERT_EQ(scripts.size(), 2u);
        EXPECT_EQ(scripts[0], "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; Enable-ComputerRestore -Drive \"$env:SystemDrive\\\"");
        EXPECT_EQ(scripts[1], "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; try { Checkpoint-Computer -Description 'Vorlix' "
                              "-RestorePointType MODIFY_SETTINGS -ErrorAction Stop; 'OK' } catch { $_.Exception.Message }");
        EXPECT_EQ(system::reg_read(system::HKLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore",
                      "SystemRestorePointCreationFrequency")
                      .value,
            system::RegPayload { std::uint64_t { 0 } });
    }
}

TEST(Backup, KeysCompareWithoutRegardToCase)
{
    Journal j;
    const std::string prefs = "Software\\Microsoft\\DirectX\\UserGpuPreferences";
    j.backup.remember_reg(system::HKCU, prefs, "C:\\Games\\Игра\\Game.exe");
    ASSERT_TRUE(system::reg_write(system::HKCU, prefs, "C:\\Games\\Игра\\Game.exe", std::string("GpuPreference=2;"), system::RegType::Sz));
    // The same value by another spelling of the key and of the executable's path.
    j.backup.remember_reg(system::HKCU, "SOFTWARE\\microsoft\\DirectX\\UserGpuPreferences", "c:\\games\\ИГРА\\GAME.EXE");
    auto reg = j.backup.data()["reg"];
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg.begin().key(), "HKCU\\" + prefs + "\\C:\\Games\\Игра\\Game.exe") << "the first spelling stays";
    EXPECT_FALSE(reg.begin().value()["existed"].get<bool>()) << "and the first state";
    EXPECT_TRUE(j.backup.has_reg("hkcu\\" + prefs + "\\C:\\GAMES\\игра\\game.exe"));

    EXPECT_EQ(j.backup.restore_all().count, 1);
    EXPECT_FALSE(system::reg_read(system::HKCU, prefs, "C:\\Games\\Игра\\Game.exe").exists) << "the program's value does not stay";
}

TEST(Backup, AFailedSaveKeepsMemoryToWhatIsOnDisk)
{
    Journal j;
    j.fake.set(Hive::CurrentUser, "Software\\A", "v", RegData::dword(7));
    j.backup.remember_reg(system::HKCU, "Software\\A", "v");
    ASSERT_TRUE(j.backup.commit());
    const std::string on_disk = test::read_file(j.file);

    j.fake.fail_writes = true;
    j.backup.remember_reg(system::HKCU, "Software\\A", "w");
    j.backup.remember_cmds("t", { "undo" });
    auto saved = j.backup.commit();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Не удалось записать файл " + j.file + ": Диск переполнен.");
    EXPECT_EQ(test::read_file(j.file), on_disk);
    EXPECT_FALSE(j.backup.has_reg("HKCU\\Software\\A\\w")) << "what the file does not hold is not promised";
    EXPECT_FALSE(j.backup.has_cmds("t"));
    EXPECT_TRUE(j.backup.has_reg("HKCU\\Software\\A\\v"));

    // A full restore that cannot save says so, and the entries it restored stay on disk.
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "v", std::uint64_t { 1 }));
    auto r = j.backup.restore_all();
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(dword(system::HKCU, "Software\\A", "v"), 7u);
    EXPECT_EQ(r.error, "Не удалось записать файл " + j.file + ": Диск переполнен. (значения восстановлены, но их записи остались в журнале)");
    EXPECT_EQ(test::read_file(j.file), on_disk);
    j.fake.fail_writes = false;
    EXPECT_EQ(j.backup.restore_all(), (system::Backup::RestoreSummary { 1, "" }));
    EXPECT_FALSE(system::Backup(j.file).has_changes());
}

TEST(Backup, MalformedEntriesAreSkippedKeptAndReported)
{
    test::FakePlatform fake;
    test::TempDir dir;
    test::write_file(dir.path() / "backup.json", R"({"reg": {
        "HKCU\\Control Panel\\Desktop\\MenuShowDelay": "broken",
        "HKCU\\Software\\A\\n": {"hive": "HKCU", "path": "Software\\A", "name": "n", "existed": true, "value": 400, "kind": "dword"},
        "HKCU\\Software\\A\\s": {"hive": "HKCU", "path": "Software\\A", "name": "s", "value": "400", "kind": "sz"},
        "HKCU\\Software\\A\\bad": {"hive": "HKCU", "path": "Software\\A", "name": "bad", "existed": true, "value": [1], "kind": "dword"}
    }, "cmds": {}})");
    fake.set(Hive::CurrentUser, "Software\\A", "n", RegData::dword(0));
    fake.set(Hive::CurrentUser, "Software\\A", "s", RegData::sz("0"));
    system::Backup b(dir.file("backup.json"));

    auto r = b.restore_all();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.error, "Повреждённые записи журнала пропущены и оставлены в нём: HKCU\\Software\\A\\bad, "
                       "HKCU\\Control Panel\\Desktop\\MenuShowDelay");
    EXPECT_EQ(fake.read(Hive::CurrentUser, "Software\\A", "n"), RegData::dword(400));
    EXPECT_EQ(fake.read(Hive::CurrentUser, "Software\\A", "s"), RegData::sz("400")) << "without \"existed\", a value is put back";
    auto kept = system::Backup(dir.file("backup.json")).data()["reg"];
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept["HKCU\\Control Panel\\Desktop\\MenuShowDelay"], "broken") << "kept exactly";
    EXPECT_TRUE(kept.contains("HKCU\\Software\\A\\bad"));

    auto one = b.restore_tweak({ "HKCU\\Control Panel\\Desktop\\MenuShowDelay" }, "menu_delay");
    ASSERT_FALSE(one);
    EXPECT_NE(one.error().message.find("MenuShowDelay"), std::string::npos);
}

TEST(Backup, UndoRunsNewestFirst)
{
    Journal j;
    j.fake.set(Hive::CurrentUser, "Software\\A", "v", RegData::dword(1));
    j.backup.remember_reg(system::HKCU, "Software\\A", "v");
    j.backup.remember_reg(system::HKCU, "Software\\A", "w");
    j.backup.remember_cmds("older", { "cmd older 1", "cmd older 2" });
    j.backup.remember_cmds("newer", { "cmd newer 1", "cmd newer 2" });
    EXPECT_EQ(j.backup.restore_all().count, 4);
    std::vector<std::string> lines;
    for (const auto& c : j.fake.commands)
        lines.push_back(c.raw_args.value_or(""));
    EXPECT_EQ(lines, (std::vector<std::string> { "/d /s /c \"cmd newer 1\"", "/d /s /c \"cmd newer 2\"", "/d /s /c \"cmd older 1\"",
                         "/d /s /c \"cmd older 2\"" }))
        << "lists newest first, each list in its own order";
}

TEST(Backup, OddOriginalsComeBackExactly)
{
    struct Case {
        const char* name;
        platform::RegRaw raw;
    };
    const Case cases[] = {
        { "none", { 0, std::string("\x01\x02", 2) } },
        { "big endian", { 5, std::string("\x00\x00\x00\x01", 4) } },
        { "short dword", { 4, std::string("\x01\x02\x03", 3) } },
        { "long dword", { 4, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) } },
        { "nul inside", { 1, std::string("a\0\0\0b\0\0\0", 8) } },
        { "empty string", { 1, std::string() } },
        { "empty element", { 7, std::string("a\0\0\0b\0\0\0", 8) } },
        { "resource list", { 8, std::string("\xff", 1) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal j;
        j.fake.set_raw(Hive::CurrentUser, "Software\\A", "v", c.raw);
        j.backup.remember_reg(system::HKCU, "Software\\A", "v");
        ASSERT_TRUE(j.backup.commit());
        ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "v", std::uint64_t { 1 }));
        system::Backup reloaded(j.file);
        EXPECT_EQ(reloaded.restore_all().count, 1);
        EXPECT_EQ(j.fake.read_odd(Hive::CurrentUser, "Software\\A", "v"), c.raw);
    }
}
