// The tweak and first-run routes as the front-end calls them, and the snapshot's keys before
// the loaders have published.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "core/system.h"
#include "server/server.h"
#include "server/state.h"
#include "api_support.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;

namespace {

using vorlix::test::clear_settings;

} // namespace

TEST(TweaksRoutes, ElevationAndTheFirstSnapshot)
{
    server::State st;
    test::FakePlatform fake;
    fake.admin = false;
    test::write_file(system::BACKUP_FILE(), "{\"reg\": {}, \"cmds\": {\"x\": []}}");
    std::string before = test::read_file(system::BACKUP_FILE());
    EXPECT_EQ(test::post_json(st, "/api/restore_all"), ordered_json::parse(R"({"ok": false, "count": -1, "error": "admin"})"));
    EXPECT_EQ(test::read_file(system::BACKUP_FILE()), before);
    EXPECT_EQ(test::post_json(st, "/api/restore_point"), ordered_json::parse(R"({"ok": false, "error": "admin"})"));
    EXPECT_EQ(test::post_json(st, "/api/tweaks", { { "enable", { "nothing" } } }), ordered_json::parse(R"({"ok": false, "error": "admin"})"));
    EXPECT_EQ(test::post_json(st, "/api/pick_folder"), ordered_json::parse(R"({"path": ""})"));
    EXPECT_TRUE(fake.powershell_scripts().size() == 1 && fake.powershell_scripts()[0].find("FolderBrowserDialog") != std::string::npos);

    fake.admin = true;
    EXPECT_EQ(test::post_json(st, "/api/tweaks", { { "enable", { "nothing", 5 } }, { "disable", "x" } }),
        ordered_json::parse(R"({"ok": true, "errors": [], "reboot": false, "count": 0})"));

    clear_settings();
    auto s = ordered_json::parse(test::api(st, "GET", "/api/state").body);
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "admin", "windows", "ready", "games_ready", "games_done", "has_backup", "categories",
                        "tweaks", "presets", "laptop", "settings", "games" }));
    EXPECT_EQ(s["admin"], true);
    EXPECT_EQ(s["ready"], false);
    EXPECT_EQ(s["games_ready"], false);
    EXPECT_EQ(s["tweaks"].size(), 31u);
    EXPECT_EQ(s["games"], ordered_json::array());
    EXPECT_EQ(s["settings"], ordered_json::object());
    EXPECT_EQ(s["laptop"], false);
}
