#include "core/tweaks/first_run.h"
#include "core/tweaks/first_run_detail.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "core/journal/journal.h"
#include "core/base/data_folder.h"
#include "core/base/elevation.h"
#include "core/tweaks/power_guid.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/base/settings.h"
#include "platform/localtime.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace vorlix::first_run {

std::string pick_folder()
{
    std::string out = system::powershell(
        "Add-Type -AssemblyName System.Windows.Forms;$o = New-Object System.Windows.Forms.Form -Property "
        "@{TopMost=$true; ShowInTaskbar=$false};$f = New-Object System.Windows.Forms.FolderBrowserDialog;"
        "$f.Description = 'Куда сохранить резервную копию Vorlix';$f.ShowNewFolderButton = $true;"
        "if ($f.ShowDialog($o) -eq 'OK') { $f.SelectedPath }",
        600);
    size_t b = out.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = out.find_last_not_of(" \t\r\n");
    return out.substr(b, e - b + 1);
}

std::vector<std::pair<platform::Hive, std::string>> backup_keys(const std::vector<tweaks::Tweak>& tweaks)
{
    // Sorted by the hive's name, then the path. std::string compares bytes, and UTF-8 keeps
    // code-point order, so upper-case letters sort before lower-case ones as the codes say.
    std::set<std::pair<std::string, std::string>> names;
    for (const auto& t : tweaks)
        for (const auto& r : t.reg)
            names.emplace(system::hive_name(r.hive), r.path);
    std::vector<std::pair<platform::Hive, std::string>> keys;
    for (const auto& [hive, path] : names)
        keys.emplace_back(*system::hive_named(hive), path);
    return keys;
}

std::string export_name(int index, platform::Hive hive_key, const std::string& path)
{
    std::string last = path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
    char num[16];
    std::snprintf(num, sizeof num, "%02d", index);
    std::string name = std::string(num) + "_" + std::string(system::hive_name(hive_key)) + "_" + last + ".reg";
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string instructions(const std::string& stamp)
{
    std::string created = stamp;
    std::replace(created.begin(), created.end(), '_', ' ');
    const std::string lines[] = {
        "Резервная копия Vorlix",
        "Создана: " + created,
        "",
        "1. Проще всего: в программе нажми кнопку отката (красная стрелка слева внизу).",
        "2. Через точку восстановления Windows: Пуск -> «Создание точки восстановления» -> «Восстановить» -> выбери «Vorlix».",
        "3. Вручную: дважды кликни по нужным .reg файлам в папке registry и перезагрузи ПК.",
        "   Схема питания: powercfg /import \"путь\\power_scheme.pow\"",
    };
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    return text;
}

Result<BackupResult> make_backup(
    settings::Store& settings, const std::string& folder, const std::vector<tweaks::Tweak>& tweaks, bool restore_point)
{
    std::string stamp = platform::local_time("%Y-%m-%d_%H-%M");

    std::string target = system::join(folder, std::string("Vorlix Backup ") + stamp);
    std::string registry = system::join(target, "registry");
    std::error_code ec;
    fs::create_directories(utf8::to_path(registry), ec);
    if (ec)
        return fail("Не удалось создать папку " + target + ": " + ec.message(), ec.value());

    // reg.exe and powercfg.exe are started directly, each argument passed as itself: the
    // folder is the user's text, and through cmd.exe a "%" or "&" in it would change the
    // command.
    BackupResult result;
    result.path = target;
    int index = 0;
    for (const auto& [hive, path] : backup_keys(tweaks)) {
        std::string file = system::join(registry, export_name(index++, hive, path));
        if (system::run_args("reg", { "export", std::string(system::hive_name(hive)) + "\\" + path, file, "/y" }).code == 0)
            ++result.reg_files;
    }
    if (auto guid = system::find_guid(system::run("powercfg /getactivescheme").output))
        system::run_args("powercfg", { "/export", system::join(target, "power_scheme.pow"), *guid });

    std::string journal = system::BACKUP_FILE();
    if (fs::is_regular_file(utf8::to_path(journal), ec))
        (void)platform::files().copy_file(journal, system::join(target, "backup.json"));

    if (restore_point && system::is_admin())
        result.restore_point = system::create_restore_point();

    if (auto w = platform::files().write_durable(system::join(target, "КАК ВОССТАНОВИТЬ.txt"), instructions(stamp)); !w)
        return fail("Не удалось записать инструкцию: " + w.error().message, w.error().code);

    if (auto u = settings.update(ordered_json { { "first_run_done", true }, { "backup_path", target }, { "backup_date", stamp } }); !u)
        return std::unexpected(u.error());
    return result;
}

} // namespace vorlix::first_run
