#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "core/journal/journal.h"
#include "core/base/registry.h"
#include "core/tweaks/tweaks.h"
#include "core/tweaks/detail.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
using platform::Hive;
using platform::RegData;

namespace {

// A small model of powercfg: the active scheme, schemes made by -duplicatescheme, deletes.
struct PowerCfg {
    // Equal to tweaks::POWER_BALANCED; the test with the unwritable journal relies on this to show
    // that the scheme was not touched.
    std::string active = "381b4222-f694-41f0-9685-ff5bb260df2e";
    std::set<std::string> copies;
    // The digit completes a stem of 35 characters, so copies have the 36 characters of a GUID up
    // to the ninth.
    int next = 1;

    // The handler keeps a pointer to this object, which must therefore stay alive and in place
    // while the fake runs commands. Attaching replaces a script set earlier.
    void attach(test::FakePlatform& fake)
    {
        fake.script = [this](const platform::Command& c) -> std::optional<platform::Captured> {
            std::string line = c.raw_args.value_or("");
            // Returns what follows the verb up to the next double quote, or to the end if there is
            // none, since the command may stand inside a quoted shell line. A line ending in
            // powercfg /delete X" gives X.
            auto arg = [&](const std::string& verb) -> std::optional<std::string> {
                size_t at = line.find(verb);
                if (at == std::string::npos)
                    return std::nullopt;
                std::string rest = line.substr(at + verb.size());
                return rest.substr(0, rest.find('"'));
            };
            // The GUID stands between a Russian label and a suffix, so the code under test has to
            // pick it out of localised text.
            if (line.find("powercfg /getactivescheme") != std::string::npos)
                return test::FakePlatform::exited(0, "GUID схемы питания: " + active + "  (Текущая)\r\n");
            // The scheme being copied is not looked at, and the copy does not become active: that
            // takes a separate /setactive.
            if (auto g = arg("powercfg -duplicatescheme ")) {
                std::string copy = "00000000-0000-0000-0000-00000000000" + std::to_string(next++);
                copies.insert(copy);
                return test::FakePlatform::exited(0, "GUID схемы питания: " + copy + "  (Максимальная производительность)");
            }
            if (auto g = arg("powercfg /setactive ")) {
                active = *g;
                return test::FakePlatform::exited(0, "");
            }
            if (auto g = arg("powercfg /delete ")) {
                // Deleting leaves "active" alone, even when it names the deleted copy. An undo
                // that deletes without switching first is thus caught by the checks on the active
                // scheme.
                copies.erase(*g);
                return test::FakePlatform::exited(0, "");
            }
            // Other commands, such as powercfg -h off, are not modelled and get no answer from
            // here.
            return std::nullopt;
        };
    }
};

// Members are initialised in the order of declaration: the folder must come before the journal,
// whose path lies in it.
struct Rig {
    test::FakePlatform fake;
    test::TempDir dir;
    system::Backup journal { dir.file("backup.json") };
    std::mutex lock;

    tweaks::BatchResult batch(std::vector<std::string> enable, std::vector<std::string> disable = {})
    {
        // A result without a value is recorded as a failure and replaced by an empty one, so the
        // test goes on to its other checks without reading a missing value.
        auto r = tweaks::apply_tweaks(enable, disable, false, journal, lock);
        EXPECT_TRUE(r.has_value());
        return r ? *r : tweaks::BatchResult {};
    }
};

} // namespace

// Fixes the totals of the catalogue and the rules each entry keeps. Adding, removing or
// reclassifying a tweak means changing the numbers here.
TEST(Catalogue, Shape)
{
    const auto& all = tweaks::TWEAKS();
    ASSERT_EQ(all.size(), 31u);
    std::set<std::string> ids;
    std::map<std::string, int> per_category;
    int dangerous = 0, reboot = 0, reg_settings = 0;
    for (const auto& t : all) {
        SCOPED_TRACE(t.id);
        ids.insert(t.id);
        ++per_category[t.category];
        // Compares addresses: the lookup must give the catalogue's own entry, not a copy or
        // another entry with the same id.
        EXPECT_EQ(tweaks::TWEAK_BY_ID(t.id), &t);
        EXPECT_FALSE(t.title.empty());
        EXPECT_FALSE(t.desc.empty());
        EXPECT_EQ(t.risk == 2, !t.warning.empty()) << "a warning exactly for the dangerous ones";
        dangerous += t.risk == 2;
        reboot += t.reboot;
        reg_settings += static_cast<int>(t.reg.size());
        // Each test counts as 0 or 1, so the sum says how many ways of working a tweak has. One
        // with both registry values and commands would give 2 and fail.
        int mechanisms = !t.reg.empty() + static_cast<bool>(t.apply_fn) + !t.cmds.empty();
        EXPECT_EQ(mechanisms, 1);
        EXPECT_EQ(t.cmds.size(), t.revert_cmds.size());
        for (const auto& r : t.reg) {
            EXPECT_TRUE(r.hive == system::HKCU || r.hive == system::HKLM);
            EXPECT_TRUE(r.kind == system::RegType::Dword || r.kind == system::RegType::Sz);
            EXPECT_EQ(r.kind == system::RegType::Sz, std::holds_alternative<std::string>(r.target));
        }
    }
    // A set drops duplicates, so 31 here means that no id is used twice.
    EXPECT_EQ(ids.size(), 31u);
    const auto& cats = tweaks::CATEGORIES();
    ASSERT_EQ(cats.size(), 6u);
    // In the order of CATEGORIES(). The numbers add up to 31, so no tweak can sit in a category
    // missing from that list.
    const int expected[] = { 5, 7, 4, 7, 3, 5 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(per_category[cats[i]], expected[i]) << cats[i];
    EXPECT_EQ(dangerous, 6);
    EXPECT_EQ(reboot, 10);
    EXPECT_EQ(reg_settings, 49);
    EXPECT_EQ(tweaks::IMPACT().at("Сеть и отклик"), "Пинг");
    EXPECT_EQ(tweaks::AUTO_TAGS().count("svc_print"), 0u);
    EXPECT_EQ(tweaks::TWEAK_BY_ID("nothing"), nullptr);
}

TEST(Tweaks, JsonForm)
{
    test::FakePlatform fake;
    test::TempDir dir;
    system::Backup journal(dir.file("b.json"));
    auto j = tweaks::tweak_json(*tweaks::TWEAK_BY_ID("power_high"), journal);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "id", "title", "desc", "category", "risk", "warning", "reboot", "tags", "impact",
                        "applied", "revertible" }));
    EXPECT_EQ(j["tags"], ordered_json::parse(R"(["g", "nl", "w"])")) << "sorted";
    EXPECT_EQ(j["impact"], "FPS");
    // A tweak without tags gives an empty array, not null or a missing key.
    EXPECT_EQ(tweaks::tweak_json(*tweaks::TWEAK_BY_ID("svc_xbox"), journal)["tags"], ordered_json::array());
}

TEST(Tweaks, AppliedIsATextComparison)
{
    test::FakePlatform fake;
    const auto& menu = *tweaks::TWEAK_BY_ID("menu_delay");
    // The value does not exist yet, which counts as not applied. The null journal is enough
    // because registry tweaks are judged by the registry.
    EXPECT_FALSE(menu.is_applied(nullptr));
    fake.set(Hive::CurrentUser, "Control Panel\\Desktop", "MenuShowDelay", RegData::dword(0));
    EXPECT_TRUE(menu.is_applied(nullptr)) << "a DWORD 0 matches the target \"0\"";
    fake.set(Hive::CurrentUser, "Control Panel\\Desktop", "MenuShowDelay", RegData::sz("400"));
    EXPECT_FALSE(menu.is_applied(nullptr));

    const auto& net = *tweaks::TWEAK_BY_ID("net_throttle");
    // The top of the DWORD range: it has to be read as 4294967295, not as -1, to match an unsigned
    // target.
    fake.set(Hive::LocalMachine, tweaks::MM, "NetworkThrottlingIndex", RegData::dword(0xFFFFFFFFu));
    EXPECT_TRUE(net.is_applied(nullptr));

    const auto& fx = *tweaks::TWEAK_BY_ID("visual_fx");
    fake.set(Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", "VisualFXSetting",
        RegData::dword(2));
    EXPECT_FALSE(fx.is_applied(nullptr)) << "one value missing";
}

TEST(Tweaks, ApplyAndRevertThroughTheJournal)
{
    Rig rig;
    // Gives this tweak an original to put back, while MenuShowDelay starts out missing. The two
    // undo cases, restoring a value and deleting one, are thus both covered.
    rig.fake.set(Hive::LocalMachine, tweaks::MM, "NetworkThrottlingIndex", RegData::dword(10));
    auto r = rig.batch({ "net_throttle", "menu_delay", "hibernate_off" });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 3);
    EXPECT_FALSE(r.reboot);
    EXPECT_EQ(rig.fake.read(Hive::LocalMachine, tweaks::MM, "NetworkThrottlingIndex"), RegData::dword(0xFFFFFFFFu));
    EXPECT_EQ(rig.fake.read(Hive::CurrentUser, "Control Panel\\Desktop", "MenuShowDelay"), RegData::sz("0"));
    for (const char* id : { "net_throttle", "menu_delay", "hibernate_off" }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(tweaks::TWEAK_BY_ID(id)->is_applied(&rig.journal));
        EXPECT_TRUE(tweaks::TWEAK_BY_ID(id)->can_revert(rig.journal));
    }
    // Opened on the same file, so this checks what was saved and not what the Rig's journal holds
    // in memory.
    system::Backup saved(rig.dir.file("backup.json"));
    EXPECT_EQ(saved.data()["cmds"]["hibernate_off"], ordered_json::parse(R"(["powercfg -h on"])")) << "saved once per request";

    r = rig.batch({}, { "net_throttle", "menu_delay", "hibernate_off" });
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(rig.fake.read(Hive::LocalMachine, tweaks::MM, "NetworkThrottlingIndex"), RegData::dword(10));
    EXPECT_EQ(rig.fake.read(Hive::CurrentUser, "Control Panel\\Desktop", "MenuShowDelay"), std::nullopt);
    EXPECT_FALSE(rig.journal.has_changes());
    // hibernate_off is last in the list of tweaks to disable, so its undo command has to be the
    // last one run.
    EXPECT_NE(test::FakePlatform::joined(rig.fake.commands.back()).find("powercfg -h on"), std::string::npos);
}

TEST(Tweaks, BatchRules)
{
    {
        Rig rig;
        rig.fake.admin = false;
        auto r = rig.batch({ "nothing" });
        EXPECT_TRUE(r.admin_needed) << "elevation is tested before anything";
    }
    {
        Rig rig;
        auto r = rig.batch({ "nothing", "other" }, { "nope" });
        EXPECT_FALSE(r.admin_needed);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.errors.empty());
        EXPECT_FALSE(r.reboot);
        EXPECT_EQ(r.count, 0);
    }
    {
        Rig rig;
        // Refuses writes to the machine hive only. The middle tweak of the three fails, and the
        // one after it shows whether the batch carried on.
        rig.fake.deny_write = [](Hive h, const std::string&) { return h == Hive::LocalMachine; };
        auto r = rig.batch({ "game_mode", "power_throttling", "transparency" });
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0], "Отключить Power Throttling: Отказано в доступе.");
        EXPECT_EQ(r.count, 2);
        EXPECT_FALSE(r.reboot) << "the only reboot tweak failed";
        EXPECT_TRUE(tweaks::TWEAK_BY_ID("transparency")->is_applied(nullptr)) << "the batch goes on after a failure";
    }
    {
        Rig rig;
        auto r = rig.batch({ "hags", "game_mode" });
        EXPECT_TRUE(r.reboot);
        // svc_print has nothing in the journal to put back. Disabling it is a success without
        // effect, counted but with no error.
        r = rig.batch({}, { "svc_print" });
        EXPECT_EQ(r.count, 1) << "a tweak never applied by the program is counted";
        EXPECT_TRUE(r.errors.empty());
        EXPECT_FALSE(r.reboot) << "skipped, so its reboot flag does not count";
    }
    {
        Rig rig;
        rig.fake.set(Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "EnableTransparency",
            RegData::dword(0));
        const auto& t = *tweaks::TWEAK_BY_ID("transparency");
        EXPECT_TRUE(t.is_applied(&rig.journal)) << "already set outside the program";
        // Being applied and being revertible are separate: the first is read from the registry,
        // the second needs an original in the journal.
        EXPECT_FALSE(t.can_revert(rig.journal));
    }
}

TEST(Tweaks, PowerSchemesUndoInOrder)
{
    Rig rig;
    PowerCfg power;
    power.attach(rig.fake);
    const std::string before = power.active;

    rig.batch({ "power_high" });
    EXPECT_EQ(power.active, tweaks::POWER_HIGH);
    // High performance is already active by now. A new undo list would name it as the scheme to
    // return to, and the user's own scheme would be lost.
    rig.batch({ "power_high" });
    EXPECT_EQ(rig.journal.data()["cmds"]["power_high"], ordered_json::array({ "powercfg /setactive " + before }))
        << "the first undo list stays";

    rig.batch({ "power_ultimate" });
    ASSERT_EQ(power.copies.size(), 1u);
    std::string copy = *power.copies.begin();
    EXPECT_EQ(power.active, copy);

    // Undone out of order on purpose: the older tweak goes first, while the newer one's copy is
    // active. Its undo still switches to the scheme it recorded.
    rig.batch({}, { "power_high" });
    EXPECT_EQ(power.active, before);
    EXPECT_FALSE(tweaks::TWEAK_BY_ID("power_high")->is_applied(&rig.journal));
    EXPECT_TRUE(tweaks::TWEAK_BY_ID("power_ultimate")->is_applied(&rig.journal));

    // The undo recorded High performance, which was active when the copy was made, so that scheme
    // returns although power_high itself has been undone.
    rig.batch({}, { "power_ultimate" });
    EXPECT_EQ(power.active, tweaks::POWER_HIGH) << "the scheme active before the ultimate copy";
    EXPECT_TRUE(power.copies.empty()) << "the copy is deleted";
}

TEST(Tweaks, CommandTweaksAreAppliedOnlyThroughTheJournal)
{
    Rig rig;
    PowerCfg power;
    power.attach(rig.fake);
    power.active = tweaks::POWER_HIGH;  // set outside the program
    // The journal decides for command tweaks: a scheme the user chose does not count as applied by
    // the program.
    EXPECT_FALSE(tweaks::TWEAK_BY_ID("power_high")->is_applied(&rig.journal));
    rig.batch({ "power_high", "power_ultimate", "hibernate_off", "dynamic_tick" });
    for (const char* id : { "power_high", "power_ultimate", "hibernate_off", "dynamic_tick" })
        EXPECT_TRUE(tweaks::TWEAK_BY_ID(id)->is_applied(&rig.journal)) << id;
    bool bcdedit = false;
    for (const auto& c : rig.fake.commands)
        bcdedit |= test::FakePlatform::joined(c).find("bcdedit /set disabledynamictick yes") != std::string::npos;
    EXPECT_TRUE(bcdedit);
    // Counts tweaks, one for each of the four applied above, whatever the number of undo commands
    // each has.
    EXPECT_EQ(rig.journal.restore_all().count, 4);
    for (const char* id : { "power_high", "power_ultimate", "hibernate_off", "dynamic_tick" })
        EXPECT_FALSE(tweaks::TWEAK_BY_ID(id)->is_applied(&rig.journal)) << id;
}

TEST(Tweaks, ActiveSchemeFallsBackToBalanced)
{
    test::FakePlatform fake;
    // A failed command whose output holds no GUID, so there is nothing to read the scheme from.
    fake.on_command("powercfg /getactivescheme", 1, "Ошибка");
    EXPECT_EQ(tweaks::_active_scheme(), tweaks::POWER_BALANCED);
    auto svc = tweaks::svc_off("Spooler");
    EXPECT_EQ(svc.path, "SYSTEM\\CurrentControlSet\\Services\\Spooler");
    EXPECT_EQ(std::get<std::uint64_t>(svc.target), 4u);
}

// The hooks of the fake serve as probes: they run just before a change takes effect and compare it
// with the journal file. What has no undo on disk is collected and reported at the end.
TEST(Tweaks, EveryOriginalIsOnDiskBeforeItsChange)
{
    Rig rig;
    PowerCfg power;
    power.attach(rig.fake);
    const std::string file = rig.dir.file("backup.json");
    // Opens a new Backup at each call, so it sees only what is already on disk and not entries
    // still in memory.
    auto saved = [&] { return system::Backup(file).data(); };
    // Each registry write and each command that changes the system looks at the journal
    // on disk at the moment it happens.
    std::vector<std::string> unprotected;
    // Returns false, so no write is refused; the hook only looks. It compares hive and path but
    // not the value's name, so values under one key are not told apart.
    rig.fake.deny_write = [&](Hive h, const std::string& path) {
        auto reg = saved()["reg"];
        bool found = false;
        for (auto it = reg.begin(); it != reg.end(); ++it)
            found |= it.value()["hive"] == system::hive_name(h) && it.value()["path"] == path;
        if (!found)
            unprotected.push_back(path);
        return false;
    };
    // The copy is taken before the script is replaced. Calling rig.fake.script from inside the new
    // handler would make it call itself without end.
    auto model = rig.fake.script;
    rig.fake.script = [&](const platform::Command& c) {
        std::string line = c.raw_args.value_or("");
        auto cmds = saved()["cmds"];
        auto journalled = [&](const char* id, const std::string& undo) {
            // The id is tested first, because reading a missing key with [] would add a null
            // entry.
            if (!cmds.contains(id) || std::find(cmds[id].begin(), cmds[id].end(), ordered_json(undo)) == cmds[id].end())
                unprotected.push_back(line);
        };
        // The model has not run yet, so power.active is still the scheme about to be replaced, the
        // one the undo must name. For the copy, the 36 characters from "0000" are its GUID. Making
        // the copy goes unchecked, since its GUID is known only from the reply.
        if (line.find("/setactive " + std::string(tweaks::POWER_HIGH)) != std::string::npos)
            journalled("power_high", "powercfg /setactive " + power.active);
        else if (line.find("/setactive 0000") != std::string::npos)
            journalled("power_ultimate", "powercfg /delete " + line.substr(line.find("0000"), 36));
        else if (line.find("-h off") != std::string::npos)
            journalled("hibernate_off", "powercfg -h on");
        else if (line.find("bcdedit /set") != std::string::npos)
            journalled("dynamic_tick", "bcdedit /deletevalue disabledynamictick");
        return model(c);
    };
    std::vector<std::string> all;
    for (const auto& t : tweaks::TWEAKS())
        all.push_back(t.id);
    auto r = rig.batch(all);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 31);
    EXPECT_TRUE(unprotected.empty()) << ::testing::PrintToString(unprotected);
    // The first copy ends up active, so power_ultimate was applied after power_high when the ids
    // followed the catalogue's order.
    EXPECT_EQ(power.active, "00000000-0000-0000-0000-000000000001");
}

TEST(Tweaks, AJournalThatCannotBeSavedStopsEveryChange)
{
    Rig rig;
    PowerCfg power;
    power.attach(rig.fake);
    // The journal cannot be written from here on, while the registry and commands would still
    // work. Nothing but the rule of saving first holds the changes back.
    rig.fake.fail_writes = true;
    auto r = rig.batch({ "game_mode", "power_high", "hibernate_off" });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.count, 0);
    ASSERT_EQ(r.errors.size(), 3u);
    EXPECT_EQ(r.errors[0], "Включить игровой режим Windows: Не удалось записать файл " + rig.dir.file("backup.json")
            + ": Диск переполнен. — изменение не внесено");
    EXPECT_EQ(rig.fake.read(Hive::CurrentUser, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled"), std::nullopt);
    EXPECT_EQ(power.active, tweaks::POWER_BALANCED);
    for (const auto& c : rig.fake.commands)
        EXPECT_EQ(test::FakePlatform::joined(c).find("-h off"), std::string::npos);
    // The entries added before the failed save must be taken out of memory again; otherwise the
    // tweaks would look revertible with nothing on disk.
    EXPECT_FALSE(rig.journal.has_changes()) << "nothing promised that the file does not hold";

    rig.fake.fail_writes = false;
    // The same journal object is used again, which shows that a failed save does not leave it
    // unusable.
    r = rig.batch({ "game_mode", "power_high", "hibernate_off" });
    EXPECT_TRUE(r.ok);
    // Both entries belong to game_mode, the only registry tweak of the three; the others are kept
    // under "cmds".
    EXPECT_EQ(system::Backup(rig.dir.file("backup.json")).data()["reg"].size(), 2u);
}

TEST(Tweaks, AMalformedEntryFailsOnlyItsOwnTweak)
{
    test::FakePlatform fake;
    test::TempDir dir;
    // The entry is a string where an object is expected. The file must exist before the journal
    // opens it, which is why Rig, opening its own at once, is not used.
    test::write_file(dir.path() / "backup.json",
        R"({"reg": {"HKCU\\Control Panel\\Desktop\\MenuShowDelay": "broken"}, "cmds": {}})");
    system::Backup journal(dir.file("backup.json"));
    std::mutex lock;
    auto r = tweaks::apply_tweaks({ "game_mode" }, { "menu_delay" }, false, journal, lock);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->count, 1);
    ASSERT_EQ(r->errors.size(), 1u);
    EXPECT_TRUE(r->errors[0].starts_with("Мгновенное открытие меню: Повреждённая запись журнала")) << r->errors[0];
    auto saved = system::Backup(dir.file("backup.json")).data()["reg"];
    EXPECT_TRUE(saved.contains("HKCU\\Software\\Microsoft\\GameBar\\AutoGameModeEnabled")) << "the game mode reaches the file";
    // The entry that cannot be read is kept as it was, even though the same batch saved the file
    // for game_mode.
    EXPECT_EQ(saved["HKCU\\Control Panel\\Desktop\\MenuShowDelay"], "broken");
}

TEST(Tweaks, PowerSchemesComeBackNewestFirst)
{
    Rig rig;
    PowerCfg power;
    power.attach(rig.fake);
    const std::string before = power.active;
    rig.batch({ "power_high" });
    rig.batch({ "power_ultimate" });
    rig.batch({ "power_ultimate" });
    EXPECT_EQ(power.copies.size(), 1u) << "applied twice, copied once";
    EXPECT_EQ(power.active, *power.copies.begin());

    // Newest first, the copy gives way to High performance and that to the user's scheme. Oldest
    // first would end on High performance, as in PowerSchemesUndoInOrder.
    EXPECT_EQ(rig.journal.restore_all().count, 2);
    EXPECT_EQ(power.active, before) << "the user's own scheme, not High performance";
    EXPECT_TRUE(power.copies.empty());

    // The same in one batch, and reverting one tweak after the other, newest first.
    rig.batch({ "power_high", "power_ultimate" });
    // The ids are given in the reverse of the order in which they were applied, so the last switch
    // is the one back to the user's scheme.
    rig.batch({}, { "power_ultimate", "power_high" });
    EXPECT_EQ(power.active, before);
    EXPECT_TRUE(power.copies.empty());
}
