// Faults of the system under every route that changes something: the registry refusing
// writes, a full disk, a rename that fails, a tool that cannot start, one that hangs, a shell
// that opens nothing. Each route must still answer 200 with JSON (its failure inside it),
// leave no temporary file and lose no file it had.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "api_support.h"
#include "common/json_text.h"
#include "core/base/data_folder.h"
#include "core/tweaks/tweaks.h"
#include "state_support.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

enum class Fault { RegistryDenied, DiskFull, RenameFails, CannotStart, Hangs, ShellFails };

const std::pair<Fault, const char*> FAULTS[] = {
    { Fault::RegistryDenied, "registry access denied" },
    { Fault::DiskFull, "disk full" },
    { Fault::RenameFails, "rename fails" },
    { Fault::CannotStart, "process cannot start" },
    { Fault::Hangs, "process hangs" },
    { Fault::ShellFails, "shell cannot open" },
};

void inject(test::FakePlatform& fake, Fault fault)
{
    switch (fault) {
    case Fault::RegistryDenied:
        fake.deny_write = [](platform::Hive, const std::string&) { return true; };
        break;
    case Fault::DiskFull:
        fake.fail_writes = true;
        break;
    case Fault::RenameFails:
        fake.fail_replace = true;
        break;
    case Fault::CannotStart:
        fake.on_start_failure("");
        break;
    case Fault::Hangs:
        fake.on_timeout("");
        break;
    case Fault::ShellFails:
        fake.open_result = false;
        break;
    }
}

std::map<std::string, std::string> files_in(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        // Damaged files kept aside (by this or an earlier test of the process) are not state.
        if (e.is_regular_file(ec) && e.path().filename() != "error.log" && e.path().filename() != "error.log.old"
            && e.path().filename().string().find(".damaged-") == std::string::npos)
            files[e.path().filename().string()] = test::read_file(e.path());
    return files;
}

} // namespace

TEST(Faults, EveryChangingRouteAnswersItsFailure)
{
    test::TempDir backup_folder;
    const std::string tweak = tweaks::TWEAKS().front().id;
    const std::pair<const char*, ordered_json> routes[] = {
        { "/api/tweaks", { { "enable", { tweak } } } },
        { "/api/tweaks", { { "disable", { tweak } } } },
        { "/api/restore_all", ordered_json::object() },
        { "/api/restore_point", ordered_json::object() },
        { "/api/backup", { { "path", backup_folder.str() }, { "restore_point", false } } },
        { "/api/skip_backup", ordered_json::object() },
        { "/api/game/preset", { { "exe", "C:\\Games\\cs2.exe" }, { "preset", "performance" } } },
        { "/api/game/reset", { { "exe", "C:\\Games\\cs2.exe" } } },
        { "/api/game_fps", { { "id", "steam:730" }, { "fps", 144 }, { "est", 120 } } },
        { "/api/startup/toggle", { { "id", "run:HKCU:Discord" }, { "enabled", false } } },
        { "/api/startup/cleanup", ordered_json::object() },
        { "/api/startup/restore", ordered_json::object() },
        { "/api/nvidia/apply", { { "changes", { { "vsync", 0 } } } } },
        { "/api/nvidia/restore", ordered_json::object() },
        { "/api/mem/purge", ordered_json::object() },
        { "/api/devmgmt", ordered_json::object() },
        { "/api/gpu_panel/open", ordered_json::object() },
        { "/api/open_path", { { "path", "C:\\Windows" } } },
        { "/api/open_folder", { { "path", "C:\\Windows" } } },
        { "/api/launch", { { "id", "steam:730" } } },
        { "/api/pick_folder", ordered_json::object() },
    };
    for (const auto& [fault, name] : FAULTS) {
        SCOPED_TRACE(name);
        test::FakePlatform fake;
        test::FixturePc pc;
        fs::path app = system::APP_DIR();
        fs::create_directories(app);
        test::write_file(app / "settings.json", "{\"calib\": {\"gpu\": 1.1}, \"startup_orig\": {}}");
        test::write_file(app / "backup.json", "{\"reg\": {}, \"cmds\": {}}");
        inject(fake, fault);
        auto before = files_in(app);
        for (const auto& [path, body] : routes) {
            SCOPED_TRACE(path);
            auto r = test::api(pc.st, "POST", path, body);
            EXPECT_EQ(r.status, 200) << r.body;
            auto j = ordered_json::parse(r.body, nullptr, false);
            ASSERT_TRUE(j.is_object()) << r.body;
            // The fault did reach the batch: its journal cannot be saved, so nothing changes.
            bool stored = fault == Fault::DiskFull || fault == Fault::RenameFails;
            if (std::string(path) == "/api/tweaks" && body.contains("enable") && stored) {
                EXPECT_EQ(j["ok"], false) << r.body;
            }
            // A failure says why where the route gives a reason ("error", or "errors" per item);
            // some answer a bare {"ok": false} by contract.
            if (j.contains("ok") && j["ok"] == false && j.contains("error")) {
                EXPECT_TRUE(j["error"].is_string() && !j["error"].get<std::string>().empty()) << r.body;
            }
        }
        auto after = files_in(app);
        for (const auto& [file, text] : after)
            EXPECT_FALSE(file.ends_with(".tmp")) << file << ": nothing half-written";
        for (const auto& [file, text] : before) {
            SCOPED_TRACE(file);
            ASSERT_TRUE(after.count(file)) << "no file is lost";
            if (fault == Fault::DiskFull || fault == Fault::RenameFails) {
                EXPECT_EQ(after[file], text) << "a failed write leaves the original";
            } else {
                EXPECT_FALSE(json_text::parse(after[file]).is_discarded());
            }
        }
        std::error_code ec;
        fs::remove(app / "settings.json", ec);
        fs::remove(app / "backup.json", ec);
    }
}
