// The catalogue of tweaks, in the order the front-end shows them. Texts are the
// program's own Russian texts; registry settings are written in the 64-bit view.
#include "core/base/registry.h"
#include "core/tweaks/tweaks.h"
#include "core/tweaks/detail.h"

namespace vorlix::tweaks {

const std::vector<std::string>& CATEGORIES()
{
    static const std::vector<std::string> categories = { "Питание и процессор", "Видеокарта и игры", "Интерфейс Windows", "Фоновые процессы и службы", "Сеть и отклик", "Конфиденциальность" };
    return categories;
}

const std::map<std::string, std::string>& IMPACT()
{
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

namespace {

// One row per tweak, in catalogue order: its texts, category (an index into CATEGORIES),
// risk, tags, and the one mechanism it uses.
struct Row {
    const char* id = "";
    const char* title = "";
    const char* desc = "";
    int category = 0;
    int risk = 0;
    std::set<std::string> tags {};
    std::vector<RegSetting> reg {};
    std::vector<std::string> cmds {};
    std::vector<std::string> revert_cmds {};
    std::function<Status(system::Backup&, const std::string&)> apply_fn {};
    const char* warning = "";
    bool reboot = false;
};

const std::vector<Row>& ROWS()
{
    using system::HKCU;
    using system::HKLM;
    using enum platform::RegType;
    static const std::vector<Row> rows = {
        {
            .id = "power_high",
            .title = "Схема «Высокая производительность»",
            .desc = "Процессор не сбрасывает частоту так агрессивно. Больше FPS, чуть выше нагрев.",
            .category = 0,
            .risk = 0,
            .tags = { "g", "nl", "w" },
            .apply_fn = _set_high_perf,
        },
        {
            .id = "power_ultimate",
            .title = "Схема «Максимальная производительность»",
            .desc = "Скрытая схема Windows: ядра не засыпают совсем. Для ноутбука от батареи не подходит.",
            .category = 0,
            .risk = 1,
            .tags = { "g", "nl" },
            .apply_fn = _set_ultimate,
        },
        {
            .id = "power_throttling",
            .title = "Отключить Power Throttling",
            .desc = "Windows перестанет урезать частоту фоновым и «неактивным» программам.",
            .category = 0,
            .risk = 1,
            .tags = { "g", "nl" },
            .reg = {
                { HKLM, "SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", "PowerThrottlingOff", 1u, Dword },
            },
            .reboot = true,
        },
        {
            .id = "hibernate_off",
            .title = "Отключить гибернацию",
            .desc = "Освобождает на диске место размером с ОЗУ (hiberfil.sys). Пропадёт «Быстрый запуск».",
            .category = 0,
            .risk = 1,
            .tags = { "g", "nl", "w" },
            .cmds = { "powercfg -h off" },
            .revert_cmds = { "powercfg -h on" },
        },
        {
            .id = "dynamic_tick",
            .title = "Отключить Dynamic Tick",
            .desc = "Стабильнее таймер системы, может снизить микрофризы. На ноутбуках растёт расход батареи.",
            .category = 0,
            .risk = 2,
            .tags = { "g", "nl" },
            .cmds = { "bcdedit /set disabledynamictick yes" },
            .revert_cmds = { "bcdedit /deletevalue disabledynamictick" },
            .warning = "Меняет параметры загрузки Windows (bcdedit). Эффект зависит от железа, иногда бывает хуже. Нужна перезагрузка.",
            .reboot = true,
        },
        {
            .id = "game_mode",
            .title = "Включить игровой режим Windows",
            .desc = "Windows отдаёт приоритет игре и не ставит обновления во время неё.",
            .category = 1,
            .risk = 0,
            .tags = { "g" },
            .reg = {
                { HKCU, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", 1u, Dword },
                { HKCU, "Software\\Microsoft\\GameBar", "AllowAutoGameMode", 1u, Dword },
            },
        },
        {
            .id = "game_dvr",
            .title = "Отключить Xbox Game DVR (фоновая запись)",
            .desc = "Убирает фоновую запись геймплея, которая съедает FPS.",
            .category = 1,
            .risk = 0,
            .tags = { "g" },
            .reg = {
                { HKCU, "System\\GameConfigStore", "GameDVR_Enabled", 0u, Dword },
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", "AppCaptureEnabled", 0u, Dword },
                { HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR", "AllowGameDVR", 0u, Dword },
            },
        },
        {
            .id = "hags",
            .title = "Аппаратное планирование GPU (HAGS)",
            .desc = "Видеокарта сама управляет своей памятью. Нужна GTX 1000 / RX 5000 и новее.",
            .category = 1,
            .risk = 0,
            .tags = { "g" },
            .reg = {
                { HKLM, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", 2u, Dword },
            },
            .reboot = true,
        },
        {
            .id = "games_priority",
            .title = "Высокий приоритет игр в планировщике",
            .desc = "Профиль «Games» получает максимальный приоритет CPU и GPU.",
            .category = 1,
            .risk = 0,
            .tags = { "g" },
            .reg = {
                { HKLM, std::string(MM) + "\\Tasks\\Games", "GPU Priority", 8u, Dword },
                { HKLM, std::string(MM) + "\\Tasks\\Games", "Priority", 6u, Dword },
                { HKLM, std::string(MM) + "\\Tasks\\Games", "Scheduling Category", "High", Sz },
                { HKLM, std::string(MM) + "\\Tasks\\Games", "SFIO Priority", "High", Sz },
            },
        },
        {
            .id = "fso_global",
            .title = "Отключить оптимизацию полноэкранного режима (везде)",
            .desc = "Игры в «настоящем» полноэкранном режиме. У части игр снижает задержку ввода.",
            .category = 1,
            .risk = 1,
            .tags = { "g" },
            .reg = {
                { HKCU, "System\\GameConfigStore", "GameDVR_FSEBehaviorMode", 2u, Dword },
                { HKCU, "System\\GameConfigStore", "GameDVR_FSEBehavior", 2u, Dword },
                { HKCU, "System\\GameConfigStore", "GameDVR_HonorUserFSEBehaviorMode", 1u, Dword },
                { HKCU, "System\\GameConfigStore", "GameDVR_DXGIHonorFSEWindowsCompatible", 1u, Dword },
            },
        },
        {
            .id = "vbs_off",
            .title = "Отключить изоляцию ядра (VBS / HVCI)",
            .desc = "Даёт до 5–15% FPS, особенно на старых процессорах.",
            .category = 1,
            .risk = 2,
            .tags = { "g" },
            .reg = {
                { HKLM, "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard", "EnableVirtualizationBasedSecurity", 0u, Dword },
                { HKLM, "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity", "Enabled", 0u, Dword },
            },
            .warning = "Отключает защиту ядра Windows от вредоносных драйверов. Некоторые античиты (Valorant/Vanguard, FACEIT) могут требовать её включённой. Нужна перезагрузка.",
            .reboot = true,
        },
        {
            .id = "mitigations_off",
            .title = "Отключить защиту от Spectre/Meltdown",
            .desc = "Убирает программные заплатки уязвимостей процессора. Прирост заметен на Intel до 10-го поколения.",
            .category = 1,
            .risk = 2,
            .tags = { "g" },
            .reg = {
                { HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", "FeatureSettingsOverride", 3u, Dword },
                { HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", "FeatureSettingsOverrideMask", 3u, Dword },
            },
            .warning = "ПК станет уязвим к атакам через процессор (например, из вредоносного сайта или программы). Делай это только на игровом ПК без важных данных. Нужна перезагрузка.",
            .reboot = true,
        },
        {
            .id = "visual_fx",
            .title = "Визуальные эффекты: на быстродействие",
            .desc = "Отключает анимации и тени окон. Меньше нагрузка на слабые ПК.",
            .category = 2,
            .risk = 0,
            .tags = { "weak" },
            .reg = {
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", "VisualFXSetting", 2u, Dword },
                { HKCU, "Control Panel\\Desktop\\WindowMetrics", "MinAnimate", "0", Sz },
            },
        },
        {
            .id = "transparency",
            .title = "Отключить прозрачность",
            .desc = "Убирает эффект «стекла» у панели задач и меню.",
            .category = 2,
            .risk = 0,
            .tags = { "weak" },
            .reg = {
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "EnableTransparency", 0u, Dword },
            },
        },
        {
            .id = "menu_delay",
            .title = "Мгновенное открытие меню",
            .desc = "Убирает задержку 400 мс при наведении на пункты меню.",
            .category = 2,
            .risk = 0,
            .tags = { "g", "w" },
            .reg = {
                { HKCU, "Control Panel\\Desktop", "MenuShowDelay", "0", Sz },
            },
        },
        {
            .id = "mouse_accel",
            .title = "Отключить ускорение мыши",
            .desc = "Точное прицеливание: курсор двигается ровно на столько, на сколько мышь.",
            .category = 2,
            .risk = 0,
            .tags = { "g" },
            .reg = {
                { HKCU, "Control Panel\\Mouse", "MouseSpeed", "0", Sz },
                { HKCU, "Control Panel\\Mouse", "MouseThreshold1", "0", Sz },
                { HKCU, "Control Panel\\Mouse", "MouseThreshold2", "0", Sz },
            },
        },
        {
            .id = "bg_apps",
            .title = "Запретить фоновые приложения",
            .desc = "Приложения из Microsoft Store не работают в фоне.",
            .category = 3,
            .risk = 0,
            .tags = { "g", "w" },
            .reg = {
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications", "GlobalUserDisabled", 1u, Dword },
            },
        },
        {
            .id = "startup_delay",
            .title = "Убрать задержку автозагрузки",
            .desc = "Программы автозапуска стартуют сразу, без искусственной паузы.",
            .category = 3,
            .risk = 0,
            .tags = { "g", "w" },
            .reg = {
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize", "StartupDelayInMSec", 0u, Dword },
            },
        },
        {
            .id = "svc_sysmain",
            .title = "Отключить SysMain (Superfetch)",
            .desc = "Перестаёт грузить диск предзагрузкой программ. Полезно на HDD, на SSD почти не влияет.",
            .category = 3,
            .risk = 1,
            .tags = { "weak" },
            .reg = {
                svc_off("SysMain"),
            },
            .reboot = true,
        },
        {
            .id = "svc_diag",
            .title = "Отключить службу телеметрии DiagTrack",
            .desc = "Перестаёт отправлять диагностику в Microsoft и грузить диск/сеть.",
            .category = 3,
            .risk = 1,
            .tags = { "p" },
            .reg = {
                svc_off("DiagTrack"),
            },
            .reboot = true,
        },
        {
            .id = "svc_wsearch",
            .title = "Отключить индексирование поиска",
            .desc = "Снимает нагрузку с диска и CPU. Поиск файлов в Пуске станет медленным.",
            .category = 3,
            .risk = 2,
            .tags = { "weak" },
            .reg = {
                svc_off("WSearch"),
            },
            .warning = "Поиск в меню «Пуск» и Проводнике перестанет находить файлы быстро, поиск по содержимому писем Outlook сломается.",
            .reboot = true,
        },
        {
            .id = "svc_print",
            .title = "Отключить диспетчер печати",
            .desc = "Если принтера нет — служба просто зря висит в памяти.",
            .category = 3,
            .risk = 2,
            .reg = {
                svc_off("Spooler"),
            },
            .warning = "Перестанут работать все принтеры и «Печать в PDF».",
            .reboot = true,
        },
        {
            .id = "svc_xbox",
            .title = "Отключить службы Xbox",
            .desc = "Если не пользуешься Xbox-приложением и Game Pass.",
            .category = 3,
            .risk = 2,
            .reg = {
                svc_off("XblAuthManager"),
                svc_off("XblGameSave"),
                svc_off("XboxNetApiSvc"),
                svc_off("XboxGipSvc"),
            },
            .warning = "Игры из Game Pass / Microsoft Store и сохранения Xbox перестанут работать. Геймпад Xbox по Bluetooth тоже может отвалиться.",
            .reboot = true,
        },
        {
            .id = "sys_resp",
            .title = "Отзывчивость системы для игр",
            .desc = "Windows не резервирует 20% CPU под фоновые мультимедиа-задачи.",
            .category = 4,
            .risk = 1,
            .tags = { "g" },
            .reg = {
                { HKLM, MM, "SystemResponsiveness", 0u, Dword },
            },
        },
        {
            .id = "net_throttle",
            .title = "Отключить ограничение сети",
            .desc = "Снимает искусственный лимит пакетов при воспроизведении медиа. Может снизить пинг-скачки.",
            .category = 4,
            .risk = 1,
            .tags = { "g" },
            .reg = {
                { HKLM, MM, "NetworkThrottlingIndex", 4294967295u, Dword },
            },
        },
        {
            .id = "p2p_updates",
            .title = "Запретить раздачу обновлений другим ПК",
            .desc = "Windows не будет качать/раздавать обновления через твой интернет.",
            .category = 4,
            .risk = 0,
            .tags = { "g", "w" },
            .reg = {
                { HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\DeliveryOptimization", "DODownloadMode", 0u, Dword },
            },
        },
        {
            .id = "telemetry",
            .title = "Минимальная телеметрия",
            .desc = "Отправка минимума данных в Microsoft.",
            .category = 5,
            .risk = 0,
            .tags = { "p" },
            .reg = {
                { HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", "AllowTelemetry", 0u, Dword },
            },
        },
        {
            .id = "ad_id",
            .title = "Отключить рекламный идентификатор",
            .desc = "Приложения не получают ID для персональной рекламы.",
            .category = 5,
            .risk = 0,
            .tags = { "p" },
            .reg = {
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled", 0u, Dword },
            },
        },
        {
            .id = "bing_search",
            .title = "Убрать Bing из поиска в Пуске",
            .desc = "Поиск ищет только на компьютере — быстрее и без интернета.",
            .category = 5,
            .risk = 0,
            .tags = { "p" },
            .reg = {
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BingSearchEnabled", 0u, Dword },
                { HKCU, "Software\\Policies\\Microsoft\\Windows\\Explorer", "DisableSearchBoxSuggestions", 1u, Dword },
            },
        },
        {
            .id = "tips",
            .title = "Отключить советы и рекламу Windows",
            .desc = "Без «рекомендуемых» приложений в Пуске и подсказок.",
            .category = 5,
            .risk = 0,
            .tags = { "p" },
            .reg = {
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-338388Enabled", 0u, Dword },
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-338389Enabled", 0u, Dword },
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-353694Enabled", 0u, Dword },
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SystemPaneSuggestionsEnabled", 0u, Dword },
                { HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SilentInstalledAppsEnabled", 0u, Dword },
            },
        },
        {
            .id = "copilot",
            .title = "Отключить Copilot",
            .desc = "Убирает встроенный ИИ-ассистент Windows.",
            .category = 5,
            .risk = 1,
            .tags = { "p" },
            .reg = {
                { HKCU, "Software\\Policies\\Microsoft\\Windows\\WindowsCopilot", "TurnOffWindowsCopilot", 1u, Dword },
            },
        },
    };
    return rows;
}

} // namespace

const std::map<std::string, std::set<std::string>>& AUTO_TAGS()
{
    static const std::map<std::string, std::set<std::string>> tags = [] {
        std::map<std::string, std::set<std::string>> m;
        for (const auto& r : ROWS())
            if (!r.tags.empty())
                m.emplace(r.id, r.tags);
        return m;
    }();
    return tags;
}

const std::vector<Tweak>& TWEAKS()
{
    static const std::vector<Tweak> catalogue = [] {
        std::vector<Tweak> t;
        for (const auto& r : ROWS())
            t.push_back({ r.id, r.title, r.desc, CATEGORIES()[static_cast<size_t>(r.category)], r.risk, r.reg, r.cmds,
                r.revert_cmds, r.apply_fn, r.warning, r.reboot });
        return t;
    }();
    return catalogue;
}

} // namespace vorlix::tweaks
