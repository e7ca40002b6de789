#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/backup.h"
#include "core/system.h"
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
    EXPECT_EQ(j.backup.data()["reg"]["HKCU\\Software\\A\\missing"],
        ordered_json::parse(R"({"hive": "HKCU", "path": "Software\\A", "name": "missing", "existed": false, "value": null, "kind": null})"));
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "one", std::uint64_t { 0 }));
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "missing", std::uint64_t { 0 }));
    ASSERT_TRUE(system::reg_write(system::HKLM, "SOFTWARE\\B", "two", std::string("x"), system::RegType::Sz));
    ASSERT_TRUE(j.backup.save());

    EXPECT_EQ(j.backup.restore_all(), 5);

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

    EXPECT_EQ(j.backup.restore_all(), 1) << "the failing entry is not counted";
    EXPECT_TRUE(j.backup.has_reg("HKLM\\SYSTEM\\Locked\\v")) << "kept for a later attempt";
    EXPECT_FALSE(j.backup.has_reg("HKCU\\Software\\Open\\v"));

    auto r = j.backup.restore_tweak({ "HKLM\\SYSTEM\\Locked\\v" }, "t");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, 5);
    EXPECT_TRUE(j.backup.has_reg("HKLM\\SYSTEM\\Locked\\v"));

    j.fake.deny_write = nullptr;
    system::Backup reloaded(j.file);
    EXPECT_TRUE(reloaded.has_reg("HKLM\\SYSTEM\\Locked\\v")) << "and saved that way";
    EXPECT_EQ(reloaded.restore_all(), 1);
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
    EXPECT_EQ(reloaded.restore_all(), 2);
    EXPECT_EQ(j.fake.read(Hive::CurrentUser, "Software\\A", "e"), expand);
    EXPECT_EQ(j.fake.read(Hive::CurrentUser, "Software\\A", "b"), binary);

    // The same from the journal still in memory, whose bytes were never written and read.
    ASSERT_TRUE(system::reg_write(system::HKCU, "Software\\A", "b", std::uint64_t { 1 }));
    EXPECT_EQ(j.backup.restore_all(), 2);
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
    EXPECT_EQ(test::read_file(dir.path() / "b.json.damaged"), cases[1].text) << "a damaged journal is kept aside";
    system::Backup missing(dir.file("none.json"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.json.damaged"));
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
