// The tweak and first-run routes as the front-end calls them, and the snapshot's keys before
// the loaders have published.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/base/data_folder.h"
#include "core/base/settings.h"
#include "core/tweaks/tweaks.h"
#include "server/server.h"
#include "server/base/state.h"
#include "api_support.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;

namespace {

using vorlix::test::clear_settings;

} // namespace

// The same State answers first without elevation and then with it. The refused calls must leave no
// trace, neither in the journal file nor among the recorded PowerShell scripts.
TEST(TweaksRoutes, ElevationAndTheFirstSnapshot)
{
    server::State st;
    test::FakePlatform fake;
    fake.admin = false;
    // The text is compared byte for byte after the refused restore, so even rewriting the journal
    // with the same content in another layout would fail the test.
    test::write_file(system::BACKUP_FILE(), "{\"reg\": {}, \"cmds\": {\"x\": []}}");
    std::string before = test::read_file(system::BACKUP_FILE());
    EXPECT_EQ(test::post_json(st, "/api/restore_all"), ordered_json::parse(R"({"ok": false, "count": -1, "error": "admin"})"));
    EXPECT_EQ(test::read_file(system::BACKUP_FILE()), before);
    EXPECT_EQ(test::post_json(st, "/api/restore_point"), ordered_json::parse(R"({"ok": false, "error": "admin"})"));
    // No tweak has the id "nothing", yet the reply is the elevation error and not an empty
    // success: elevation is tested before the ids count for anything.
    EXPECT_EQ(test::post_json(st, "/api/tweaks", { { "enable", { "nothing" } } }), ordered_json::parse(R"({"ok": false, "error": "admin"})"));
    EXPECT_EQ(test::post_json(st, "/api/pick_folder"), ordered_json::parse(R"({"path": ""})"));
    // Choosing a folder needs no elevation. The count of one also proves that the refused restore
    // point before it started no script.
    EXPECT_TRUE(fake.powershell_scripts().size() == 1 && fake.powershell_scripts()[0].find("FolderBrowserDialog") != std::string::npos);

    fake.admin = true;
    // Wrongly typed input is passed over, not refused: an unknown id, a number among the ids and a
    // string in place of the list together give no error and a count of 0.
    EXPECT_EQ(test::post_json(st, "/api/tweaks", { { "enable", { "nothing", 5 } }, { "disable", "x" } }),
        ordered_json::parse(R"({"ok": true, "errors": [], "reboot": false, "count": 0})"));

    // Settings left on disk by another test would show up in the snapshot, which is expected to
    // hold an empty object.
    clear_settings();
    auto s = ordered_json::parse(test::api(st, "GET", "/api/state").body);
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it)
        keys.push_back(it.key());
    // ordered_json keeps the order of insertion, so this fixes the order of the keys as well as
    // their names.
    EXPECT_EQ(keys, (std::vector<std::string> { "admin", "windows", "ready", "games_ready", "games_done", "has_backup", "categories",
                        "tweaks", "presets", "laptop", "settings", "games" }));
    EXPECT_EQ(s["admin"], true);
    EXPECT_EQ(s["ready"], false);
    EXPECT_EQ(s["games_ready"], false);
    // The whole catalogue is in the snapshot even while "ready" is false; the games list is still
    // empty.
    EXPECT_EQ(s["tweaks"].size(), 31u);
    EXPECT_EQ(s["games"], ordered_json::array());
    EXPECT_EQ(s["settings"], ordered_json::object());
    EXPECT_EQ(s["laptop"], false);
}

// Builds a journal file by hand, with one entry for each way a change can be shown, and compares
// the whole reply. Titles come from the catalogue where possible, so rewording a tweak does not
// break the test.
TEST(TweaksRoutes, TheJournalAsChangesNewestFirst)
{
    server::State st;
    test::FakePlatform fake;
    const tweaks::Tweak* dvr = tweaks::TWEAK_BY_ID("game_dvr");
    const tweaks::Tweak* mode = tweaks::TWEAK_BY_ID("game_mode");
    ASSERT_TRUE(dvr && mode && dvr->reg.size() >= 2);
    ordered_json reg = ordered_json::object();
    // The value's name is what follows the last backslash, except where given (a file path).
    auto add = [&](const std::string& key, std::optional<std::int64_t> at, std::string name = "") {
        size_t hive = key.find('\\');
        // For "HKCU\Software\Other\Value" the first backslash is at 4 and the last at 19, which
        // gives the path "Software\Other" and the name "Value". With a name given, the cut is the
        // separator just before it, as a file path has backslashes of its own.
        size_t cut = name.empty() ? key.rfind('\\') : key.size() - name.size() - 1;
        ordered_json e = { { "hive", key.substr(0, hive) }, { "path", key.substr(hive + 1, cut - hive - 1) },
            { "name", key.substr(cut + 1) }, { "existed", false }, { "value", nullptr }, { "kind", nullptr } };
        // Without a time the key is left out altogether, and the reply then has a null "at".
        if (at)
            e["at"] = *at;
        reg[key] = e;
    };
    const std::string exe = "D:\\Games\\Cyber\\bin\\Game.exe";
    // All of one tweak's values (the earliest time counts), one value of another.
    add(dvr->reg_keys()[0], 1700000200);
    add(dvr->reg_keys()[1], 1700000100);
    for (size_t i = 2; i < dvr->reg_keys().size(); ++i)
        add(dvr->reg_keys()[i], 1700000250);
    add(mode->reg_keys()[0], std::nullopt);
    // A game's profile: the preference under its path, the priority under its file name.
    std::string pref = "HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences\\" + exe;
    // The file name is in lower case here but not in the preference's path; the two must still be
    // joined into one game profile.
    std::string priority = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\game.exe\\PerfOptions\\CpuPriorityClass";
    add(pref, 1700000400, exe);
    add(priority, 1700000350);
    std::string other = "HKCU\\Software\\Other\\Value";
    add(other, 1700000000);
    ordered_json file = { { "reg", reg }, { "cmds", { { "hibernate_off", { "powercfg -h on" } } } },
        { "cmds_at", { { "hibernate_off", 1700000300 } } } };
    test::write_file(system::BACKUP_FILE(), file.dump());
    // Created after the file is written, so its journal starts with these entries.
    server::State loaded;

    auto reply = test::api_json(loaded, "GET", "/api/journal");
    // A group takes its earliest time: 1700000350 out of 400 and 350 for the game, 1700000100 out
    // of 200, 100 and 250 for game_dvr. The groups are then sorted by that time, newest first.
    ordered_json expected = ordered_json::array({
        { { "kind", "game_profile" }, { "id", exe }, { "title", "Профиль Windows для Game.exe" }, { "at", 1700000350 }, { "undo", false } },
        { { "kind", "tweak" }, { "id", "hibernate_off" }, { "title", tweaks::TWEAK_BY_ID("hibernate_off")->title }, { "at", 1700000300 }, { "undo", true } },
        { { "kind", "tweak" }, { "id", "game_dvr" }, { "title", dvr->title }, { "at", 1700000100 }, { "undo", true } },
        { { "kind", "value" }, { "id", other }, { "title", "Параметр реестра " + other }, { "at", 1700000000 }, { "undo", false } },
        // Recorded before times were kept: last; only part of its values: not undone alone.
        { { "kind", "tweak" }, { "id", "game_mode" }, { "title", mode->title }, { "at", nullptr }, { "undo", mode->reg.size() == 1 } },
    });
    EXPECT_EQ(reply["changes"], expected) << reply.dump(1);

    // A change made now is dated now, and the time survives the file.
    fake.admin = true;
    auto before = std::chrono::system_clock::now();
    ASSERT_EQ(test::post_json(loaded, "/api/tweaks", { { "enable", { "dynamic_tick" } } })["ok"], true);
    // A second State reads the journal from disk, so the time found here has been through the
    // file.
    server::State again;
    auto first = test::api_json(again, "GET", "/api/journal")["changes"][0];
    EXPECT_EQ(first["id"], "dynamic_tick");
    // The journal keeps whole seconds, so the time read back can be slightly earlier than
    // "before"; hence the absolute difference.
    auto at = std::chrono::system_clock::time_point(std::chrono::seconds(first["at"].get<std::int64_t>()));
    EXPECT_LE(std::chrono::abs(at - before), std::chrono::seconds(5));
    // Undoing everything must also drop the recorded command times: "cmds_at" is absent from the
    // expected file.
    loaded.backup.restore_all();
    EXPECT_EQ(ordered_json::parse(test::read_file(system::BACKUP_FILE())), ordered_json::parse(R"({"reg": {}, "cmds": {}})"));
}
