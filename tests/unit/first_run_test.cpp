#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/base/data_folder.h"
#include "core/tweaks/first_run_detail.h"
#include "core/base/registry.h"
#include "core/base/settings.h"
#include "core/tweaks/tweaks.h"
#include "server/server.h"
#include "server/base/state.h"
#include "api_support.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

TEST(FirstRunBackup, KeysNamesAndInstructions)
{
    auto keys = first_run::backup_keys(tweaks::TWEAKS());
    ASSERT_EQ(keys.size(), 33u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front().first, system::HKCU);
    EXPECT_EQ(keys.back().first, system::HKLM);
    EXPECT_EQ(first_run::export_name(0, keys[0].first, keys[0].second), "00_HKCU_Desktop.reg");
    EXPECT_EQ(first_run::export_name(24, keys[24].first, keys[24].second), "24_HKLM_Memory_Management.reg");
    EXPECT_EQ(first_run::instructions("2025-03-01_18-04"),
        "Резервная копия Vorlix\r\n"
        "Создана: 2025-03-01 18-04\r\n"
        "\r\n"
        "1. Проще всего: в программе нажми кнопку отката (красная стрелка слева внизу).\r\n"
        "2. Через точку восстановления Windows: Пуск -> «Создание точки восстановления» -> «Восстановить» -> выбери «Vorlix».\r\n"
        "3. Вручную: дважды кликни по нужным .reg файлам в папке registry и перезагрузи ПК.\r\n"
        "   Схема питания: powercfg /import \"путь\\power_scheme.pow\"\r\n");
}

TEST(FirstRunBackup, WritesExportsAndSettings)
{
    server::State st;
    test::clear_settings();
    test::FakePlatform fake;
    fake.admin = false;
    test::TempDir dir;
    std::string folder = (dir.path() / "50% & ^!").string();
    fs::create_directories(folder);
    fake.on_command("powercfg /getactivescheme", 0, "GUID схемы питания: 381b4222-f694-41f0-9685-ff5bb260df2e  (Сбалансированная)");
    fake.script = [](const platform::Command& c) -> std::optional<platform::Captured> {
        // Every third export fails, as for keys that do not exist.
        static int n = 0;
        if (c.program == "reg")
            return test::FakePlatform::exited(n++ % 3 == 2 ? 1 : 0, "");
        return std::nullopt;
    };

    auto reply = test::post_json(st, "/api/backup", { { "path", folder }, { "restore_point", true } });
    ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    EXPECT_EQ(reply["reg_files"], 22);
    EXPECT_TRUE(reply["restore_point"].is_null()) << "not elevated: not attempted";
    std::string target = reply["path"].get<std::string>();
    EXPECT_EQ(fs::path(target).parent_path(), fs::path(folder));
    EXPECT_EQ(fs::path(target).filename().string().rfind("Vorlix Backup ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(fs::path(target) / "registry"));
    EXPECT_TRUE(fs::exists(fs::path(target) / "КАК ВОССТАНОВИТЬ.txt"));

    std::vector<platform::Command> regs, exports;
    for (const auto& c : fake.commands) {
        if (c.program == "reg")
            regs.push_back(c);
        if (c.program == "powercfg")
            exports.push_back(c);
    }
    ASSERT_EQ(regs.size(), 33u);
    EXPECT_EQ(regs[0].args, (std::vector<std::string> { "export", "HKCU\\Control Panel\\Desktop",
                                system::join(system::join(target, "registry"), "00_HKCU_Desktop.reg"), "/y" }))
        << "the folder travels as one argument, never through cmd.exe";
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].args,
        (std::vector<std::string> { "/export", system::join(target, "power_scheme.pow"), "381b4222-f694-41f0-9685-ff5bb260df2e" }));

    auto s = st.settings.load();
    EXPECT_EQ(s["first_run_done"], true);
    EXPECT_EQ(s["backup_path"], target);
    EXPECT_EQ(s["backup_date"].get<std::string>().size(), std::string("2025-03-01_18-04").size());
}

TEST(FirstRunBackup, MissingFolderWritesNothing)
{
    server::State st;
    test::clear_settings();
    test::FakePlatform fake;
    for (const ordered_json& body : { ordered_json::object(), ordered_json { { "path", "" } }, ordered_json { { "path", "/no/such/dir" } } }) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(test::post_json(st, "/api/backup", body), ordered_json::parse(R"({"ok": false, "error": "Папка не найдена"})"));
    }
    EXPECT_TRUE(fake.commands.empty());
    EXPECT_FALSE(fs::exists(settings::SETTINGS_FILE()));
}
