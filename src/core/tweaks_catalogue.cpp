// The catalogue of tweaks, in the order the front-end shows them. Texts are the
// program's own Russian texts; registry settings are written in the 64-bit view.
#include "core/system.h"
#include "core/tweaks.h"

namespace vorlix::tweaks {

// The position of each text is part of its contract, because ROWS refers to a category by number
// and TWEAKS turns that number into the text stored in Tweak::category. Swapping the first two
// entries would still compile, but "hags" with category 1 would move from "Видеокарта и игры" to
// "Питание и процессор". A new category belongs at the end, with an entry in IMPACT under the same
// text.
const std::vector<std::string>& CATEGORIES()
{
    static const std::vector<std::string> categories = { "Питание и процессор", "Видеокарта и игры", "Интерфейс Windows", "Фоновые процессы и службы", "Сеть и отклик", "Конфиденциальность" };
    return categories;
}

// Keyed by the category text itself, since Tweak carries the text and not the index. tweak_json
// looks the text up exactly, so a spelling that differs from CATEGORIES by one character raises no
// error: the tweak is sent with an empty impact.
const std::map<std::string, std::string>& IMPACT()
{
    // Two categories may share a label, as the first two do. The map sorts by key, so its
    // iteration order is not that of CATEGORIES.
    static const std::map<std::string, std::string> impact = {
        { "Питание и процессор", "FPS" },
        { "Видеокарта и игры", "FPS" },
        { "Интерфейс Windows", "Отклик" },
        { "Фоновые процессы и службы", "Нагрузка" },
        { "Сеть и отклик", "Пинг" },
        { "Конфиденциальность", "Приватность" },
    };
    return impact;
}

const std::map<std::string, std::set<std::string>>& AUTO_TAGS()
{
    static const std::map<std::string, std::set<std::string>> tags = {
        { "power_high", { "g", "nl", "w" } },
        { "power_ultimate", { "g", "nl" } },
        { "power_throttling", { "g", "nl" } },
        { "hibernate_off", { "g", "nl", "w" } },
        { "dynamic_tick", { "g", "nl" } },
        { "game_mode", { "g" } },
        { "game_dvr", { "g" } },
        { "hags", { "g" } },
        { "games_priority", { "g" } },
        { "fso_global", { "g" } },
        { "vbs_off", { "g" } },
        { "mitigations_off", { "g" } },
        { "visual_fx", { "weak" } },
        { "transparency", { "weak" } },
        { "menu_delay", { "g", "w" } },
        { "mouse_accel", { "g" } },
        { "bg_apps", { "g", "w" } },
        { "startup_delay", { "g", "w" } },
        { "svc_sysmain", { "weak" } },
        { "svc_diag", { "p" } },
        { "svc_wsearch", { "weak" } },
        { "sys_resp", { "g" } },
        { "net_throttle", { "g" } },
        { "p2p_updates", { "g", "w" } },
        { "telemetry", { "p" } },
        { "ad_id", { "p" } },
        { "bing_search", { "p" } },
        { "tips", { "p" } },
        { "copilot", { "p" } },
    };
    return tags;
}

const std::vector<Tweak>& TWEAKS()
{
    static const std::vector<Tweak> catalogue = [] {
        std::vector<Tweak> t;
        {
            Tweak x;
            x.id = "power_high";
            x.title = "Схема «Высокая производительность»";
            x.desc = "Процессор не сбрасывает частоту так агрессивно. Больше FPS, чуть выше нагрев.";
            x.category = CATEGORIES()[0];
            x.risk = 0;
            x.apply_fn = _set_high_perf;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "power_ultimate";
            x.title = "Схема «Максимальная производительность»";
            x.desc = "Скрытая схема Windows: ядра не засыпают совсем. Для ноутбука от батареи не подходит.";
            x.category = CATEGORIES()[0];
            x.risk = 1;
            x.apply_fn = _set_ultimate;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "power_throttling";
            x.title = "Отключить Power Throttling";
            x.desc = "Windows перестанет урезать частоту фоновым и «неактивным» программам.";
            x.category = CATEGORIES()[0];
            x.risk = 1;
            x.reg = {
                RegSetting { system::HKLM, "SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", "PowerThrottlingOff", std::uint64_t { 1u }, platform::RegType::Dword },
            };
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "hibernate_off";
            x.title = "Отключить гибернацию";
            x.desc = "Освобождает на диске место размером с ОЗУ (hiberfil.sys). Пропадёт «Быстрый запуск».";
            x.category = CATEGORIES()[0];
            x.risk = 1;
            x.cmds = { "powercfg -h off" };
            x.revert_cmds = { "powercfg -h on" };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "dynamic_tick";
            x.title = "Отключить Dynamic Tick";
            x.desc = "Стабильнее таймер системы, может снизить микрофризы. На ноутбуках растёт расход батареи.";
            x.category = CATEGORIES()[0];
            x.risk = 2;
            x.cmds = { "bcdedit /set disabledynamictick yes" };
            x.revert_cmds = { "bcdedit /deletevalue disabledynamictick" };
            x.warning = "Меняет параметры загрузки Windows (bcdedit). Эффект зависит от железа, иногда бывает хуже. Нужна перезагрузка.";
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "game_mode";
            x.title = "Включить игровой режим Windows";
            x.desc = "Windows отдаёт приоритет игре и не ставит обновления во время неё.";
            x.category = CATEGORIES()[1];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", std::uint64_t { 1u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "Software\\Microsoft\\GameBar", "AllowAutoGameMode", std::uint64_t { 1u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "game_dvr";
            x.title = "Отключить Xbox Game DVR (фоновая запись)";
            x.desc = "Убирает фоновую запись геймплея, которая съедает FPS.";
            x.category = CATEGORIES()[1];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "System\\GameConfigStore", "GameDVR_Enabled", std::uint64_t { 0u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", "AppCaptureEnabled", std::uint64_t { 0u }, platform::RegType::Dword },
                RegSetting { system::HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR", "AllowGameDVR", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "hags";
            x.title = "Аппаратное планирование GPU (HAGS)";
            x.desc = "Видеокарта сама управляет своей памятью. Нужна GTX 1000 / RX 5000 и новее.";
            x.category = CATEGORIES()[1];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKLM, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", std::uint64_t { 2u }, platform::RegType::Dword },
            };
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "games_priority";
            x.title = "Высокий приоритет игр в планировщике";
            x.desc = "Профиль «Games» получает максимальный приоритет CPU и GPU.";
            x.category = CATEGORIES()[1];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKLM, std::string(MM) + "\\Tasks\\Games", "GPU Priority", std::uint64_t { 8u }, platform::RegType::Dword },
                RegSetting { system::HKLM, std::string(MM) + "\\Tasks\\Games", "Priority", std::uint64_t { 6u }, platform::RegType::Dword },
                RegSetting { system::HKLM, std::string(MM) + "\\Tasks\\Games", "Scheduling Category", std::string("High"), platform::RegType::Sz },
                RegSetting { system::HKLM, std::string(MM) + "\\Tasks\\Games", "SFIO Priority", std::string("High"), platform::RegType::Sz },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "fso_global";
            x.title = "Отключить оптимизацию полноэкранного режима (везде)";
            x.desc = "Игры в «настоящем» полноэкранном режиме. У части игр снижает задержку ввода.";
            x.category = CATEGORIES()[1];
            x.risk = 1;
            x.reg = {
                RegSetting { system::HKCU, "System\\GameConfigStore", "GameDVR_FSEBehaviorMode", std::uint64_t { 2u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "System\\GameConfigStore", "GameDVR_FSEBehavior", std::uint64_t { 2u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "System\\GameConfigStore", "GameDVR_HonorUserFSEBehaviorMode", std::uint64_t { 1u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "System\\GameConfigStore", "GameDVR_DXGIHonorFSEWindowsCompatible", std::uint64_t { 1u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "vbs_off";
            x.title = "Отключить изоляцию ядра (VBS / HVCI)";
            x.desc = "Даёт до 5–15% FPS, особенно на старых процессорах.";
            x.category = CATEGORIES()[1];
            x.risk = 2;
            x.reg = {
                RegSetting { system::HKLM, "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard", "EnableVirtualizationBasedSecurity", std::uint64_t { 0u }, platform::RegType::Dword },
                RegSetting { system::HKLM, "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity", "Enabled", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            x.warning = "Отключает защиту ядра Windows от вредоносных драйверов. Некоторые античиты (Valorant/Vanguard, FACEIT) могут требовать её включённой. Нужна перезагрузка.";
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "mitigations_off";
            x.title = "Отключить защиту от Spectre/Meltdown";
            x.desc = "Убирает программные заплатки уязвимостей процессора. Прирост заметен на Intel до 10-го поколения.";
            x.category = CATEGORIES()[1];
            x.risk = 2;
            x.reg = {
                RegSetting { system::HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", "FeatureSettingsOverride", std::uint64_t { 3u }, platform::RegType::Dword },
                RegSetting { system::HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", "FeatureSettingsOverrideMask", std::uint64_t { 3u }, platform::RegType::Dword },
            };
            x.warning = "ПК станет уязвим к атакам через процессор (например, из вредоносного сайта или программы). Делай это только на игровом ПК без важных данных. Нужна перезагрузка.";
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "visual_fx";
            x.title = "Визуальные эффекты: на быстродействие";
            x.desc = "Отключает анимации и тени окон. Меньше нагрузка на слабые ПК.";
            x.category = CATEGORIES()[2];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", "VisualFXSetting", std::uint64_t { 2u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "Control Panel\\Desktop\\WindowMetrics", "MinAnimate", std::string("0"), platform::RegType::Sz },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "transparency";
            x.title = "Отключить прозрачность";
            x.desc = "Убирает эффект «стекла» у панели задач и меню.";
            x.category = CATEGORIES()[2];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "EnableTransparency", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "menu_delay";
            x.title = "Мгновенное открытие меню";
            x.desc = "Убирает задержку 400 мс при наведении на пункты меню.";
            x.category = CATEGORIES()[2];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Control Panel\\Desktop", "MenuShowDelay", std::string("0"), platform::RegType::Sz },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "mouse_accel";
            x.title = "Отключить ускорение мыши";
            x.desc = "Точное прицеливание: курсор двигается ровно на столько, на сколько мышь.";
            x.category = CATEGORIES()[2];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Control Panel\\Mouse", "MouseSpeed", std::string("0"), platform::RegType::Sz },
                RegSetting { system::HKCU, "Control Panel\\Mouse", "MouseThreshold1", std::string("0"), platform::RegType::Sz },
                RegSetting { system::HKCU, "Control Panel\\Mouse", "MouseThreshold2", std::string("0"), platform::RegType::Sz },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "bg_apps";
            x.title = "Запретить фоновые приложения";
            x.desc = "Приложения из Microsoft Store не работают в фоне.";
            x.category = CATEGORIES()[3];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications", "GlobalUserDisabled", std::uint64_t { 1u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "startup_delay";
            x.title = "Убрать задержку автозагрузки";
            x.desc = "Программы автозапуска стартуют сразу, без искусственной паузы.";
            x.category = CATEGORIES()[3];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize", "StartupDelayInMSec", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "svc_sysmain";
            x.title = "Отключить SysMain (Superfetch)";
            x.desc = "Перестаёт грузить диск предзагрузкой программ. Полезно на HDD, на SSD почти не влияет.";
            x.category = CATEGORIES()[3];
            x.risk = 1;
            x.reg = {
                svc_off("SysMain"),
            };
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "svc_diag";
            x.title = "Отключить службу телеметрии DiagTrack";
            x.desc = "Перестаёт отправлять диагностику в Microsoft и грузить диск/сеть.";
            x.category = CATEGORIES()[3];
            x.risk = 1;
            x.reg = {
                svc_off("DiagTrack"),
            };
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "svc_wsearch";
            x.title = "Отключить индексирование поиска";
            x.desc = "Снимает нагрузку с диска и CPU. Поиск файлов в Пуске станет медленным.";
            x.category = CATEGORIES()[3];
            x.risk = 2;
            x.reg = {
                svc_off("WSearch"),
            };
            x.warning = "Поиск в меню «Пуск» и Проводнике перестанет находить файлы быстро, поиск по содержимому писем Outlook сломается.";
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "svc_print";
            x.title = "Отключить диспетчер печати";
            x.desc = "Если принтера нет — служба просто зря висит в памяти.";
            x.category = CATEGORIES()[3];
            x.risk = 2;
            x.reg = {
                svc_off("Spooler"),
            };
            x.warning = "Перестанут работать все принтеры и «Печать в PDF».";
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "svc_xbox";
            x.title = "Отключить службы Xbox";
            x.desc = "Если не пользуешься Xbox-приложением и Game Pass.";
            x.category = CATEGORIES()[3];
            x.risk = 2;
            x.reg = {
                svc_off("XblAuthManager"),
                svc_off("XblGameSave"),
                svc_off("XboxNetApiSvc"),
                svc_off("XboxGipSvc"),
            };
            x.warning = "Игры из Game Pass / Microsoft Store и сохранения Xbox перестанут работать. Геймпад Xbox по Bluetooth тоже может отвалиться.";
            x.reboot = true;
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "sys_resp";
            x.title = "Отзывчивость системы для игр";
            x.desc = "Windows не резервирует 20% CPU под фоновые мультимедиа-задачи.";
            x.category = CATEGORIES()[4];
            x.risk = 1;
            x.reg = {
                RegSetting { system::HKLM, MM, "SystemResponsiveness", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "net_throttle";
            x.title = "Отключить ограничение сети";
            x.desc = "Снимает искусственный лимит пакетов при воспроизведении медиа. Может снизить пинг-скачки.";
            x.category = CATEGORIES()[4];
            x.risk = 1;
            x.reg = {
                RegSetting { system::HKLM, MM, "NetworkThrottlingIndex", std::uint64_t { 4294967295u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "p2p_updates";
            x.title = "Запретить раздачу обновлений другим ПК";
            x.desc = "Windows не будет качать/раздавать обновления через твой интернет.";
            x.category = CATEGORIES()[4];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\DeliveryOptimization", "DODownloadMode", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "telemetry";
            x.title = "Минимальная телеметрия";
            x.desc = "Отправка минимума данных в Microsoft.";
            x.category = CATEGORIES()[5];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", "AllowTelemetry", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "ad_id";
            x.title = "Отключить рекламный идентификатор";
            x.desc = "Приложения не получают ID для персональной рекламы.";
            x.category = CATEGORIES()[5];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "bing_search";
            x.title = "Убрать Bing из поиска в Пуске";
            x.desc = "Поиск ищет только на компьютере — быстрее и без интернета.";
            x.category = CATEGORIES()[5];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BingSearchEnabled", std::uint64_t { 0u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "Software\\Policies\\Microsoft\\Windows\\Explorer", "DisableSearchBoxSuggestions", std::uint64_t { 1u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "tips";
            x.title = "Отключить советы и рекламу Windows";
            x.desc = "Без «рекомендуемых» приложений в Пуске и подсказок.";
            x.category = CATEGORIES()[5];
            x.risk = 0;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-338388Enabled", std::uint64_t { 0u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-338389Enabled", std::uint64_t { 0u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-353694Enabled", std::uint64_t { 0u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SystemPaneSuggestionsEnabled", std::uint64_t { 0u }, platform::RegType::Dword },
                RegSetting { system::HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SilentInstalledAppsEnabled", std::uint64_t { 0u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        {
            Tweak x;
            x.id = "copilot";
            x.title = "Отключить Copilot";
            x.desc = "Убирает встроенный ИИ-ассистент Windows.";
            x.category = CATEGORIES()[5];
            x.risk = 1;
            x.reg = {
                RegSetting { system::HKCU, "Software\\Policies\\Microsoft\\Windows\\WindowsCopilot", "TurnOffWindowsCopilot", std::uint64_t { 1u }, platform::RegType::Dword },
            };
            t.push_back(std::move(x));
        }
        return t;
    }();
    return catalogue;
}

} // namespace vorlix::tweaks
