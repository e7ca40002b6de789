// The first-run backup on a real Windows path: Wine's reg.exe exports the tweaks' keys, the
// stub powercfg exports the power scheme, and the chosen folder's name is command syntax.
#include "core/tweaks/first_run_detail.h"
#include "core/base/registry.h"
#include "core/tweaks/tweaks.h"
#include "platform/platform.h"
#include "win_support.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

std::vector<std::string> sorted_names(const std::string& dir)
{
    auto names = folder_names(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A .reg export as text: UTF-16 with a byte-order mark, as regedit writes it.
std::string reg_file_text(const std::string& path)
{
    std::string bytes = read_file(path);
    if (!bytes.starts_with("\xFF\xFE"))
        return "no UTF-16 byte-order mark";
    std::wstring units((bytes.size() - 2) / 2, L'\0');
    std::memcpy(units.data(), bytes.data() + 2, units.size() * 2);
    return narrow(units);
}

} // namespace

TEST(WinFirstRunBackup, ExportsTheKeysWithRegExeIntoAFolderNamedLikeCommandSyntax)
{
    const std::string guid = tweaks::POWER_BALANCED;
    Stubs stubs;
    stubs.rules("powercfg",
        json::array({ { { "match", "/getactivescheme" }, { "stdout", "Power Scheme GUID: " + guid + "  (Balanced)\r\n" } } }));

    // Every key exists but two, which reg.exe then fails to export.
    auto keys = first_run::backup_keys(tweaks::TWEAKS());
    ASSERT_EQ(keys.size(), 33u);
    const std::set<std::pair<system::Hive, std::string>> missing = {
        { system::HKCU, "Software\\Policies\\Microsoft\\Windows\\WindowsCopilot" },
        { system::HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\DeliveryOptimization" },
    };
    CreatedKeys created;
    for (const auto& [hive, path] : keys)
        created.watch(hive, path);
    for (const auto& [hive, path] : keys) {
        if (missing.count({ hive, path })) {
            ASSERT_FALSE(key_exists(hive_root(hive), path)) << path;
            continue;
        }
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(hive_root(hive), wide(path).c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                      &key, nullptr),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }

    TempDir base, appdata, scratch;
    ASSERT_EQ(base.str().substr(1, 2), ":\\");
    const std::string name = "копии %PATH% & ^ !";
    const std::string folder = base.file(name);
    std::filesystem::create_directories(utf8::to_path(folder));
    const std::string journal = "{\r\n  \"reg\": {},\r\n  \"cmds\": {\"power_high\": [\"powercfg /setactive " + guid + "\"]}\r\n}";
    write_file(appdata.file("Vorlix\\backup.json"), journal);
    write_file(appdata.file("Vorlix\\settings.json"), R"({"hwid": "abc"})");

    // Started in the chosen folder's parent, where anything split off the folder name or
    // written relative to the working folder would land.
    auto run = run_helper("first_run_backup.exe", { folder, scratch.file("result.json") }, { { "APPDATA", appdata.str() } },
        std::chrono::seconds(120), base.str());
    ASSERT_TRUE(exited_cleanly(run));
    json result = json::parse(read_file(scratch.file("result.json")));
    ASSERT_TRUE(result["ok"].get<bool>()) << result.dump();

    const std::string target = result["path"].get<std::string>();
    const std::string prefix = folder + "\\Vorlix Backup ";
    ASSERT_TRUE(target.starts_with(prefix)) << target;
    const std::string stamp = target.substr(prefix.size());
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d)"))) << stamp;
    EXPECT_EQ(result["reg_files"], 31);
    EXPECT_TRUE(result["restore_point"].is_null());

    EXPECT_EQ(folder_names(base.str()), std::vector<std::string> { name });
    EXPECT_EQ(folder_names(folder), std::vector<std::string> { "Vorlix Backup " + stamp });
    EXPECT_EQ(sorted_names(target), (std::vector<std::string> { "backup.json", "registry", "КАК ВОССТАНОВИТЬ.txt" }));

    // Numbered by the sorted key list, gaps where a key was missing.
    std::vector<std::string> expected;
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto& [hive, path] = keys[i];
        std::string file = first_run::export_name(static_cast<int>(i), hive, path);
        if (missing.count(keys[i]))
            continue;
        expected.push_back(file);
        SCOPED_TRACE(file);
        std::string long_hive = hive == system::HKLM ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
        EXPECT_TRUE(reg_file_text(target + "\\registry\\" + file)
                        .starts_with("Windows Registry Editor Version 5.00\r\n\r\n[" + long_hive + "\\" + path + "]\r\n"));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted_names(target + "\\registry"), expected);
    EXPECT_EQ(expected.front(), "00_HKCU_Desktop.reg");

    std::string created_on = stamp;
    std::replace(created_on.begin(), created_on.end(), '_', ' ');
    EXPECT_EQ(read_file(target + "\\КАК ВОССТАНОВИТЬ.txt"),
        "Резервная копия Vorlix\r\n"
        "Создана: "
            + created_on
            + "\r\n"
              "\r\n"
              "1. Проще всего: в программе нажми кнопку отката (красная стрелка слева внизу).\r\n"
              "2. Через точку восстановления Windows: Пуск -> «Создание точки восстановления» -> «Восстановить» -> выбери "
              "«Vorlix».\r\n"
              "3. Вручную: дважды кликни по нужным .reg файлам в папке registry и перезагрузи ПК.\r\n"
              "   Схема питания: powercfg /import \"путь\\power_scheme.pow\"\r\n");
    EXPECT_EQ(read_file(target + "\\backup.json"), journal);

    auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["args"], json::array({ "/getactivescheme" }));
    EXPECT_EQ(calls[1]["args"], json::array({ "/export", target + "\\power_scheme.pow", guid }))
        << "the path as one argument, not expanded";

    EXPECT_EQ(json::parse(read_file(appdata.file("Vorlix\\settings.json"))),
        (json { { "hwid", "abc" }, { "first_run_done", true }, { "backup_path", target }, { "backup_date", stamp } }));
}
