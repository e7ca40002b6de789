#include "core/drivers/gpu_vendor.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "core/drivers/drivers.h"
#include "core/base/elevation.h"
#include "core/hardware/hardware.h"
#include "core/base/registry.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace vorlix::gpu_vendor {

std::string vendor(std::string_view name)
{
    // The first hit decides when fragments of two vendors occur in one name.
    static const std::pair<std::regex, const char*> PATTERNS[] = {
        { std::regex("nvidia|geforce|quadro|rtx|gtx"), "nvidia" },
        { std::regex("amd|radeon|ati "), "amd" },
        { std::regex("intel|arc|iris|uhd"), "intel" },
    };
    std::string lower = utf8::lower(name);
    for (const auto& [pattern, result] : PATTERNS)
        if (std::regex_search(lower, pattern))
            return result;
    return "";
}

const App APPS[2] = {
    { "amd", "AMD Software: Adrenalin Edition", { "C:\\Program Files\\AMD\\CNext\\CNext\\RadeonSoftware.exe" }, nullptr,
        "https://www.amd.com/ru/support/download/drivers.html" },
    { "intel", "Intel Graphics Software",
        { "C:\\Program Files\\Intel\\Intel Graphics Software\\IntelGraphicsSoftware.exe",
            "C:\\Program Files\\Intel\\Intel Arc Control\\ArcControl.exe" },
        "shell:AppsFolder\\AppUp.IntelGraphicsExperience_8j3eq9eme6ctt!App",
        "https://www.intel.com/content/www/us/en/download/785597/intel-arc-iris-xe-graphics-windows.html" },
};

const Guide GUIDES[2] = {
    { "amd",
        "Открой AMD Adrenalin → «Игры» → «Графика» (глобальные настройки). Для отдельной игры — выбери её в списке «Игры».",
        {
            { "esports", "Киберспорт", "target", "Минимальная задержка и максимум FPS", {
                { "Radeon Anti-Lag", "Вкл.", "fps", "Уменьшает задержку ввода. Если в игре есть свой Anti-Lag 2 или Reflex — включи его в игре." },
                { "Radeon Boost", "Выкл.", "vis", "Снижает разрешение в движении — картинка «мылится» при поворотах камеры." },
                { "Radeon Chill", "Выкл.", "fps", "Ограничивает FPS для экономии энергии — в шутерах не нужен." },
                { "AMD Fluid Motion Frames (AFMF)", "Выкл.", "fps", "Дорисовывает кадры, но добавляет задержку — в соревновательных играх мешает." },
                { "Ожидание вертикальной синхронизации", "Выкл., если не указано приложением", "fps", "V-Sync добавляет задержку. Разрывы лучше убирать FreeSync." },
                { "Enhanced Sync", "Выкл.", "fps", "С FreeSync не нужен; без FreeSync можно включить, если бесят разрывы." },
                { "Radeon Image Sharpening", "Вкл., 50–80%", "vis", "Делает картинку чётче почти без потери FPS — особенно на низких настройках." },
                { "Radeon Super Resolution", "Выкл.", "vis", "Включай, только если FPS не хватает даже на низких." },
                { "Качество фильтрации текстур", "Производительность", "fps", "Чуть больше FPS, разницу в картинке почти не видно." },
                { "Режим тесселяции", "Переопределить, 8x", "fps", "Ограничивает «тяжёлую» тесселяцию в старых играх." },
                { "AMD FreeSync («Дисплей»)", "Вкл.", "vis", "Если монитор поддерживает — разрывы исчезают без задержки V-Sync." },
            } },
            { "balance", "Баланс", "scale", "Красиво и плавно, без лишних задержек", {
                { "Radeon Anti-Lag", "Вкл.", "fps", "Задержка меньше, минусов почти нет." },
                { "Radeon Boost", "Выкл.", "vis", "Иначе картинка мылится при движении." },
                { "Radeon Chill", "Выкл. (или Вкл. на ноутбуке)", "fps", "На ноутбуке Chill уменьшит нагрев и шум." },
                { "AMD Fluid Motion Frames (AFMF)", "Вкл. в одиночных играх", "vis", "Плавнее картинка в сюжетных играх; в онлайн-шутерах лучше выключить." },
                { "Ожидание вертикальной синхронизации", "Выкл., если не указано приложением", "fps", "Синхронизацию лучше настраивать в самой игре или через FreeSync." },
                { "Radeon Image Sharpening", "Вкл., 50%", "vis", "Чуть чётче картинка." },
                { "Качество фильтрации текстур", "Стандартное", "keep", "Значение по умолчанию." },
                { "AMD FreeSync («Дисплей»)", "Вкл.", "vis", "Плавно и без разрывов." },
            } },
        },
        {
            "Включи EXPO/XMP для памяти в BIOS — Ryzen и Radeon сильно зависят от частоты памяти.",
            "Включи Smart Access Memory (Resizable BAR) в BIOS — до +5–10% FPS на Radeon RX 6000/7000/9000.",
            "В Adrenalin → «Производительность» можно снять метрики FPS и температуры прямо в игре.",
        } },
    { "intel",
        "Открой Intel Graphics Software (или Arc Control / Центр управления графикой Intel) → «Графика» → «Глобальные». Для игры — выбери её в списке.",
        {
            { "esports", "Киберспорт", "target", "Минимальная задержка и максимум FPS", {
                { "Режим низкой задержки (Low Latency)", "Вкл.", "fps", "Меньше задержка ввода. Если в игре есть Intel XeLL — включи его в игре." },
                { "Вертикальная синхронизация", "Выкл. / Управление приложением", "fps", "V-Sync добавляет задержку." },
                { "Адаптивная синхронизация (Adaptive Sync)", "Вкл.", "vis", "Если монитор поддерживает — без разрывов и без задержки V-Sync." },
                { "Анизотропная фильтрация", "Управление приложением", "keep", "Пусть решает игра." },
                { "Сглаживание", "Управление приложением", "keep", "Пусть решает игра." },
                { "Энергосбережение дисплея", "Выкл.", "vis", "На ноутбуке убирает «плавающую» яркость и подлагивания." },
            } },
            { "balance", "Баланс", "scale", "Плавно и без лишнего нагрева", {
                { "Режим низкой задержки (Low Latency)", "Вкл.", "fps", "Минусов почти нет." },
                { "Вертикальная синхронизация", "Управление приложением", "keep", "Настраивай в самой игре." },
                { "Адаптивная синхронизация (Adaptive Sync)", "Вкл.", "vis", "Плавно и без разрывов." },
                { "Энергосбережение дисплея", "Вкл. на ноутбуке от батареи", "keep", "Дольше работает батарея." },
            } },
        },
        {
            "Видеокартам Intel Arc обязательно нужен Resizable BAR в BIOS — без него FPS может упасть на 20–40%.",
            "У встроенной графики Intel (UHD/Iris Xe) FPS сильно зависит от памяти: две планки (двухканал) дают до +50%.",
            "На ноутбуке играй от розетки и выбери в Windows режим питания «Максимальная производительность».",
        } },
};

namespace {

template <typename Row, std::size_t N> const Row* by_vendor(const Row (&rows)[N], std::string_view vendor)
{
    for (const auto& row : rows)
        if (vendor == row.vendor)
            return &row;
    return nullptr;
}

} // namespace

const App* app_for(std::string_view vendor)
{
    return by_vendor(APPS, vendor);
}

const Guide* guide_for(std::string_view vendor)
{
    return by_vendor(GUIDES, vendor);
}

namespace {

std::string reg_text(const std::string& path, const char* name)
{
    auto v = system::reg_read(system::HKLM, path, name);
    if (auto* s = std::get_if<std::string>(&v.value))
        return *s;
    return "";
}

bool digits_only(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; });
}

std::vector<std::string> split_dots(std::string_view text)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        auto dot = text.find('.', from);
        parts.emplace_back(text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
        if (dot == std::string_view::npos)
            return parts;
        from = dot + 1;
    }
}

} // namespace

std::pair<std::string, std::optional<long long>> driver_date(std::string_view value)
{
    auto d = drivers::_mdy_date(value);
    if (!d)
        return { "", std::nullopt };
    auto age = (std::chrono::sys_days { drivers::today() } - std::chrono::sys_days { *d }).count();
    return { drivers::date_text(*d), age };
}

std::string age_status(std::optional<long long> age_days)
{
    if (!age_days)
        return "unknown";
    if (*age_days > 120)
        return "old";
    if (*age_days > 45)
        return "check";
    return "ok";
}

std::string first_existing(const std::vector<const char*>& paths)
{
    if (!system::IS_WINDOWS())
        return "";
    for (const char* p : paths) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(utf8::to_path(p), ec))
            return p;
    }
    return "";
}

std::optional<std::string> find_adapter(const std::function<bool(const std::string& lower_desc)>& wanted)
{
    for (const auto& sub : system::reg_subkeys(system::HKLM, hardware::GPU_CLASS)) {
        // Beside the adapters' 0000, 0001, ... the class key holds "Properties" and the like.
        if (!digits_only(sub))
            continue;
        std::string path = std::string(hardware::GPU_CLASS) + "\\" + sub;
        auto desc = system::reg_read(system::HKLM, path, "DriverDesc");
        auto* text = std::get_if<std::string>(&desc.value);
        if (desc.exists && text && wanted(utf8::lower(*text)))
            return path;
    }
    return std::nullopt;
}

DriverRecord driver_info(std::string_view vendor)
{
    const App* app = app_for(vendor);
    if (!app)
        return {};
    bool amd = vendor == "amd";
    auto path = find_adapter([amd](const std::string& desc) {
        return amd ? desc.find("amd") != std::string::npos || desc.find("radeon") != std::string::npos
                   : desc.find("intel") != std::string::npos;
    });
    if (!path)
        return {};
    DriverRecord r;
    r.adapter = true;
    r.gpu = reg_text(*path, "DriverDesc");
    std::string version = reg_text(*path, "DriverVersion");
    r.version = version;
    if (amd) {
        if (auto adrenalin = reg_text(*path, "RadeonSoftwareVersion"); !adrenalin.empty())
            r.version = "Adrenalin " + adrenalin;
    } else if (auto parts = split_dots(version); parts.size() == 4) {
        r.version = parts[2] + "." + parts[3];
    }
    std::tie(r.date, r.age_days) = driver_date(reg_text(*path, "DriverDate"));
    r.status = age_status(r.age_days);
    std::string lower = utf8::lower(r.gpu);
    // The adapter runs on Windows' basic driver: there is no vendor driver to speak of.
    r.found = lower.find("basic display") == std::string::npos && lower.find("базовый") == std::string::npos;
    r.app = first_existing(app->paths);
    return r;
}

bool open_app(std::string_view vendor, const Starter& start)
{
    const App* app = app_for(vendor);
    if (!app)
        return false;
    std::string target = first_existing(app->paths);
    if (target.empty() && app->uwp)
        target = app->uwp;
    if (!target.empty() && start(target))
        return true;
    platform::shell().open(app->url);
    return false;
}

Panel status(std::string_view vendor)
{
    Panel p;
    p.app = app_for(vendor);
    p.guide = guide_for(vendor);
    if (!p.app || !p.guide)
        return p;
    p.ok = true;
    p.vendor = std::string(vendor);
    p.driver = driver_info(vendor);
    return p;
}

} // namespace vorlix::gpu_vendor
