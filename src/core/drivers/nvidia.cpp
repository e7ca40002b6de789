#include "core/drivers/nvidia.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "common/json_text.h"
#include "core/base/data_folder.h"
#include "core/drivers/drivers.h"
#include "core/base/elevation.h"
#include "core/drivers/gpu_vendor.h"
#include "core/base/registry.h"
#include "core/base/state_files.h"
#include "platform/host.h"
#include "platform/library.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::nvidia {

// ---- the DRS session -----------------------------------------------------------------

const FnId FN[13] = {
    { "Initialize", 0x0150E828 },
    { "CreateSession", 0x0694D52E },
    { "DestroySession", 0xDAD9CFF8 },
    { "LoadSettings", 0x375DBD6B },
    { "SaveSettings", 0xFCBC7E14 },
    { "GetBaseProfile", 0xDA8466A0 },
    { "GetSetting", 0x73BF8338 },
    { "SetSetting", 0x577DD202 },
    { "RestoreDefault", 0x53F0381E },
    { "FindAppByName", 0xEEE566B2 },
    { "FindProfileByName", 0x7E4A9A0B },
    { "CreateProfile", 0xCC176068 },
    { "CreateApplication", 0x4347A9DE },
};

std::vector<std::uint16_t> _wstr(std::string_view text, std::size_t n)
{
    std::vector<std::uint16_t> out(n, 0);
    if (n == 0)
        return out;
    // One unit per character: NVAPI's names (executables, profile names) are in the Basic
    // Multilingual Plane, and a character beyond it is cut to its low 16 bits.
    std::size_t i = 0;
    for (std::size_t at = 0; at < text.size() && i + 1 < n;) {
        unsigned char b = static_cast<unsigned char>(text[at]);
        std::uint32_t cp = b;
        std::size_t len = 1;
        if (b >= 0xF0 && at + 3 < text.size()) {
            cp = ((b & 0x07u) << 18) | ((text[at + 1] & 0x3Fu) << 12) | ((text[at + 2] & 0x3Fu) << 6) | (text[at + 3] & 0x3Fu);
            len = 4;
        } else if (b >= 0xE0 && at + 2 < text.size()) {
            cp = ((b & 0x0Fu) << 12) | ((text[at + 1] & 0x3Fu) << 6) | (text[at + 2] & 0x3Fu);
            len = 3;
        } else if (b >= 0xC0 && at + 1 < text.size()) {
            cp = ((b & 0x1Fu) << 6) | (text[at + 1] & 0x3Fu);
            len = 2;
        }
        out[i++] = static_cast<std::uint16_t>(cp);
        at += len;
    }
    return out;
}

namespace {

template<typename T>
std::unique_ptr<T> fresh(std::uint32_t version)
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    p->version = version;
    return p;
}

} // namespace

NvAPI::NvAPI()
{
    if (!system::IS_WINDOWS())
        throw NvError("Только для Windows");
    auto* query = reinterpret_cast<QueryInterface>(platform::library_symbol("nvapi64.dll", "nvapi_QueryInterface"));
    if (!query)
        throw NvError("Драйвер NVIDIA не найден");
    open(query);
}

NvAPI::NvAPI(QueryInterface query)
{
    open(query);
}

NvAPI::~NvAPI()
{
    close();
}

void NvAPI::open(QueryInterface query)
{
    for (const auto& f : FN) {
        void* address = query(f.id);
        if (!address)
            throw NvError(std::string("Функция драйвера ") + f.name + " недоступна");
        m_fn[f.name] = address;
    }
    if (reinterpret_cast<std::int32_t (*)()>(m_fn["Initialize"])() != 0)
        throw NvError("Не удалось подключиться к драйверу NVIDIA");
    _call("CreateSession", { OK }, &m_session);
    m_open = true;
    _call("LoadSettings", { OK }, m_session);
}

template<typename... Args>
std::int32_t NvAPI::_call(const char* key, std::initializer_list<std::int32_t> accepted, Args... args)
{
    auto fn = reinterpret_cast<std::int32_t (*)(Args...)>(m_fn.at(key));
    std::int32_t status = fn(args...);
    if (std::find(accepted.begin(), accepted.end(), status) != accepted.end())
        return status;
    if (status == INVALID_USER_PRIVILEGE)
        throw NvError("Нужны права администратора");
    throw NvError(std::string("Ошибка драйвера NVIDIA (") + key + ": " + std::to_string(status) + ")");
}

void NvAPI::close()
{
    if (!m_open)
        return;
    m_open = false;
    try {
        _call("DestroySession", { OK }, m_session);
    } catch (...) {
    }
}

Handle NvAPI::base()
{
    Handle profile = nullptr;
    _call("GetBaseProfile", { OK }, m_session, &profile);
    return profile;
}

std::optional<Handle> NvAPI::profile_for_exe(const std::string& exe, bool create)
{
    auto lower = _wstr(utf8::lower(exe));
    auto app = fresh<APPLICATION>(APPLICATION_VER);
    Handle profile = nullptr;
    if (_call("FindAppByName", { OK, EXE_NOT_FOUND }, m_session, lower.data(), &profile, app.get()) == OK)
        return profile;
    if (!create)
        return std::nullopt;
    auto name = _wstr("Vorlix - " + exe);
    if (_call("FindProfileByName", { OK, PROFILE_NOT_FOUND }, m_session, name.data(), &profile) != OK) {
        auto p = fresh<PROFILE>(PROFILE_VER);
        std::copy(name.begin(), name.end(), p->profileName);
        _call("CreateProfile", { OK }, m_session, p.get(), &profile);
    }
    auto added = fresh<APPLICATION>(APPLICATION_VER);
    std::copy(lower.begin(), lower.end(), added->appName);
    _call("CreateApplication", { OK }, m_session, profile, added.get());
    return profile;
}

std::pair<std::optional<std::uint32_t>, bool> NvAPI::get(Handle profile, std::uint32_t id)
{
    auto s = fresh<SETTING>(SETTING_VER);
    if (_call("GetSetting", { OK, SETTING_NOT_FOUND }, m_session, profile, id, s.get()) == SETTING_NOT_FOUND)
        return { std::nullopt, false };
    std::uint32_t value = std::uint32_t(s->current[0]) | std::uint32_t(s->current[1]) << 8
        | std::uint32_t(s->current[2]) << 16 | std::uint32_t(s->current[3]) << 24;
    return { value, s->settingLocation == 0 && s->isCurrentPredefined == 0 };
}

void NvAPI::set(Handle profile, std::uint32_t id, std::uint64_t value)
{
    auto s = fresh<SETTING>(SETTING_VER);
    s->settingId = id;
    s->settingType = 0;
    for (int i = 0; i < 4; ++i)
        s->current[i] = static_cast<std::uint8_t>(value >> (8 * i));
    _call("SetSetting", { OK }, m_session, profile, s.get());
}

void NvAPI::restore(Handle profile, std::uint32_t id)
{
    _call("RestoreDefault", { OK, SETTING_NOT_FOUND }, m_session, profile, id);
}

void NvAPI::save()
{
    _call("SaveSettings", { OK }, m_session);
}

// ---- the settings service ------------------------------------------------------------

bool is_optional(std::uint32_t id)
{
    static const std::set<std::uint32_t> OPTIONAL { ULL_CPL, ULL_ON, ANISO_SEL, ANISO_LVL, FXAA, TRIPLE, REFRESH,
        OGL_THREAD, PRESENT, VRR };
    return OPTIONAL.contains(id);
}

const std::vector<Option> OPTIONS = {
    { "power", "Режим управления питанием",
        "«Макс. производительность» держит частоты видеокарты высокими — меньше просадок.",
        {
            { "Оптимальное (по умолчанию)", { { PSTATE, 5 } } },
            { "Адаптивный", { { PSTATE, 0 } } },
            { "Максимальная производительность", { { PSTATE, 1 } } },
        } },
    { "latency", "Режим низкой задержки",
        "«Ультра» уменьшает задержку ввода. Если в игре есть NVIDIA Reflex — он важнее, этот пункт можно не трогать.",
        {
            { "Выкл. (по умолчанию)", { { ULL_CPL, 0 }, { ULL_ON, 0 }, { PRERENDER, 0 } } },
            { "Вкл.", { { ULL_CPL, 1 }, { ULL_ON, 0 }, { PRERENDER, 1 } } },
            { "Ультра", { { ULL_CPL, 2 }, { ULL_ON, 1 }, { PRERENDER, 1 } } },
        } },
    { "vsync", "Вертикальная синхронизация",
        "В соревновательных играх лучше «Выкл.» — меньше задержка.",
        {
            { "Использовать настройку игры (по умолчанию)", { { VSYNC, 0x60925292 } } },
            { "Выкл.", { { VSYNC, 0x08416747 } } },
            { "Вкл.", { { VSYNC, 0x47814940 } } },
        } },
    { "texq", "Фильтрация текстур — качество",
        "«Высокая производительность» даёт пару FPS почти без потери картинки.",
        {
            { "Качество (по умолчанию)", { { TEXQ, 0 } } },
            { "Производительность", { { TEXQ, 10 } } },
            { "Высокая производительность", { { TEXQ, 20 } } },
            { "Высокое качество", { { TEXQ, 0xFFFFFFF6 } } },
        } },
    { "shadercache", "Размер кэша шейдеров",
        "Больше кэш — меньше фризов при подгрузке шейдеров в новых местах карты.",
        {
            { "По умолчанию драйвера", {}, true },
            { "10 ГБ", { { SHADERCACHE, 10240 } } },
            { "100 ГБ", { { SHADERCACHE, 102400 } } },
            { "Без ограничений", { { SHADERCACHE, 0xFFFFFFFF } } },
        } },
    { "refresh", "Предпочтительная частота обновления",
        "«Наивысшая доступная» не даст игре застрять на 60 Гц на мониторе 144–360 Гц.",
        {
            { "Управление приложением (по умолчанию)", { { REFRESH, 0 } } },
            { "Наивысшая доступная", { { REFRESH, 1 } } },
        } },
    { "vrr", "G-SYNC / переменная частота",
        "Убирает разрывы без задержки V-Sync. Нужен монитор с G-SYNC или G-SYNC Compatible.",
        {
            { "Только полноэкранный (по умолчанию)", { { VRR, 1 } } },
            { "Полноэкранный и оконный", { { VRR, 2 } } },
            { "Выкл.", { { VRR, 0 } } },
        } },
    { "aniso", "Анизотропная фильтрация",
        "Чёткие текстуры под углом. 16x почти не стоит FPS на современных видеокартах.",
        {
            { "Управление приложением (по умолчанию)", { { ANISO_SEL, 0 } } },
            { "4x", { { ANISO_SEL, 1 }, { ANISO_LVL, 4 } } },
            { "8x", { { ANISO_SEL, 1 }, { ANISO_LVL, 8 } } },
            { "16x", { { ANISO_SEL, 1 }, { ANISO_LVL, 16 } } },
        } },
    { "thread", "Потоковая оптимизация",
        "Распределяет работу драйвера по ядрам процессора. «Авто» подходит почти всем.",
        {
            { "Авто (по умолчанию)", { { OGL_THREAD, 0 } } },
            { "Вкл.", { { OGL_THREAD, 1 } } },
            { "Выкл.", { { OGL_THREAD, 2 } } },
        } },
    { "present", "Метод вывода Vulkan/OpenGL",
        "Для OpenGL/Vulkan-игр (Minecraft и др.): «Через DXGI» даёт ровнее кадры и работает с G-SYNC в окне.",
        {
            { "Авто (по умолчанию)", { { PRESENT, 2 } } },
            { "Через DXGI", { { PRESENT, 1 } } },
            { "Родной", { { PRESENT, 0 } } },
        } },
    { "fxaa", "Сглаживание FXAA",
        "Быстрое сглаживание драйвером. Немного размывает картинку — в шутерах лучше выкл.",
        {
            { "Выкл. (по умолчанию)", { { FXAA, 0 } } },
            { "Вкл.", { { FXAA, 1 } } },
        } },
    { "triple", "Тройная буферизация (OpenGL)",
        "Работает только в OpenGL-играх с включённым V-Sync.",
        {
            { "Выкл. (по умолчанию)", { { TRIPLE, 0 } } },
            { "Вкл.", { { TRIPLE, 1 } } },
        } },
    { "fpslimit", "Ограничение FPS",
        "Ограничение чуть ниже частоты монитора (например 237 при 240 Гц) убирает разрывы и лишний нагрев.",
        {
            { "Выкл. (по умолчанию)", { { FRL, 0 } } },
        }, true },
};

const Option* option(std::string_view key)
{
    for (const auto& o : OPTIONS)
        if (key == o.key)
            return &o;
    return nullptr;
}

const std::vector<Preset> PRESETS = {
    { "esports", "Киберспорт", "target", "Минимальная задержка и максимум FPS",
        { { "power", 2 }, { "latency", 2 }, { "vsync", 1 }, { "texq", 2 }, { "shadercache", 2 }, { "refresh", 1 },
            { "fxaa", 0 } } },
    { "balance", "Баланс", "scale", "Стабильный FPS без лишнего нагрева",
        { { "power", 0 }, { "latency", 1 }, { "vsync", 0 }, { "texq", 0 }, { "shadercache", 1 }, { "refresh", 1 },
            { "aniso", 3 } } },
    { "default", "Как было", "history", "Вернуть все значения, которые меняла Vorlix", {} },
};

const Preset* preset(std::string_view key)
{
    for (const auto& p : PRESETS)
        if (key == p.key)
            return &p;
    return nullptr;
}

std::optional<int> _which(std::string_view key, const std::map<std::uint32_t, std::optional<std::uint32_t>>& values)
{
    const Option* o = option(key);
    if (!o)
        return std::nullopt;
    std::optional<int> fallback;
    for (std::size_t i = 0; i < o->variants.size(); ++i) {
        const auto& v = o->variants[i];
        if (v.driver_default) {
            if (!fallback)
                fallback = int(i);
            continue;
        }
        // A variant whose every id was left out says nothing about what is in force: it
        // would otherwise match whatever the other ids hold.
        bool match = true;
        int compared = 0;
        for (const auto& [id, want] : v.values) {
            auto it = values.find(id);
            std::optional<std::uint32_t> read = it == values.end() ? std::nullopt : it->second;
            if (!read && is_optional(id))
                continue;
            ++compared;
            if (read != want) {
                match = false;
                break;
            }
        }
        if (match && compared > 0)
            return int(i);
    }
    return fallback;
}

std::string BACKUP()
{
    return system::join(system::APP_DIR(), "nvidia_backup.json");
}

ordered_json _load_backup()
{
    ordered_json data;
    auto state = system::read_state_file(BACKUP(), data);
    // The originals of the driver's settings may be nowhere else: a file that cannot be read
    // now is never replaced by a backup that lacks them.
    if (state == system::JsonFileState::Unreadable)
        throw NvError("Не удалось прочитать резервную копию настроек NVIDIA: файл занят другой программой");
    return state == system::JsonFileState::Ok ? data : ordered_json::object();
}

namespace {
// A backup that cannot be read now is still there.
bool has_backup()
{
    try {
        return !_load_backup().empty();
    } catch (const NvError&) {
        return true;
    }
}
} // namespace

void _save_backup(const ordered_json& backup)
{
    std::error_code ec;
    std::filesystem::create_directories(utf8::to_path(system::APP_DIR()), ec);
    if (auto r = system::write_json(BACKUP(), backup, 1); !r)
        throw NvError("Не удалось сохранить резервную копию настроек NVIDIA: " + r.error().message);
}

std::string exe_name(std::string_view exe)
{
    auto cut = exe.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? exe : exe.substr(cut + 1));
}

namespace {

std::unique_ptr<NvAPI> session(QueryInterface query)
{
    return query ? std::make_unique<NvAPI>(query) : std::make_unique<NvAPI>();
}

std::set<std::uint32_t> all_ids()
{
    std::set<std::uint32_t> ids { FRL };
    for (const auto& o : OPTIONS)
        for (const auto& v : o.variants)
            for (const auto& [id, value] : v.values)
                ids.insert(id);
    return ids;
}

std::optional<std::uint32_t> read_value(NvAPI& nv, Handle profile, std::uint32_t id)
{
    try {
        return nv.get(profile, id).first;
    } catch (const NvError&) {
        // An optional setting that this driver cannot read is left out of the comparison.
        if (is_optional(id))
            return std::nullopt;
        throw;
    }
}

} // namespace

ordered_json status(const std::string& exe, QueryInterface query)
{
    auto nv = session(query);
    std::string scope = exe.empty() ? "global" : exe_name(exe);
    Handle base = nv->base();
    std::optional<Handle> profile = exe.empty() ? std::optional<Handle>(base) : nv->profile_for_exe(scope, false);
    std::map<std::uint32_t, std::optional<std::uint32_t>> values;
    for (auto id : all_ids()) {
        std::optional<std::uint32_t> v;
        if (profile)
            v = read_value(*nv, *profile, id);
        // A game without its own value inherits the global one.
        if (!v && !exe.empty())
            v = read_value(*nv, base, id);
        values[id] = v;
    }
    ordered_json settings = ordered_json::object();
    for (const auto& o : OPTIONS) {
        ordered_json labels = ordered_json::array();
        for (const auto& v : o.variants)
            labels.push_back(v.label);
        auto current = _which(o.key, values);
        ordered_json s { { "title", o.title }, { "desc", o.desc }, { "options", std::move(labels) },
            { "current", current ? ordered_json(*current) : ordered_json(nullptr) }, { "custom", o.custom } };
        if (o.custom)
            s["value"] = values[FRL].value_or(0);
        settings[o.key] = std::move(s);
    }
    return { { "ok", true }, { "settings", std::move(settings) }, { "scope", scope },
        { "has_backup", has_backup() } };
}

namespace {

// The choice as a whole number: a fraction is dropped; nullopt for anything but a number.
std::optional<long long> whole(const ordered_json& choice)
{
    if (choice.is_number_integer())
        return choice.get<long long>();
    if (choice.is_number()) {
        double d = choice.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        return static_cast<long long>(std::clamp(std::trunc(d), -1e15, 1e15));
    }
    return std::nullopt;
}

} // namespace

ordered_json apply(const ordered_json& changes, const std::string& exe, QueryInterface query)
{
    auto nv = session(query);
    std::string scope = exe.empty() ? "global" : exe_name(exe);
    Handle profile = exe.empty() ? nv->base() : *nv->profile_for_exe(scope, true);
    ordered_json backup = _load_backup();
    if (!backup.contains(scope) || !backup[scope].is_object())
        backup[scope] = ordered_json::object();
    ordered_json& saved = backup[scope];

    // Remembers the value from before the program's first change; true when this call added it.
    auto remember = [&](std::uint32_t id) {
        std::string key = std::to_string(id);
        if (saved.contains(key))
            return false;
        auto [value, user_set] = nv->get(profile, id);
        saved[key] = user_set && value ? ordered_json(*value) : ordered_json(nullptr);
        return true;
    };

    int done = 0;
    ordered_json errors = ordered_json::array();
    std::set<std::uint32_t> skipped;
    std::optional<long long> latency_choice;
    if (changes.is_object()) {
        for (const auto& [key, choice] : changes.items()) {
            const Option* o = option(key);
            if (!o)
                continue;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> values;
            const Variant* variant = nullptr;
            auto n = whole(choice);
            if (o->custom) {
                if (!n)
                    throw NvError(std::string("Неверное значение для «") + o->title + "»");
                values = { { FRL, static_cast<std::uint32_t>(std::clamp<long long>(*n, 0, 1023)) } };
            } else {
                if (!n || *n < 0 || *n >= static_cast<long long>(o->variants.size()))
                    throw NvError(std::string("Неверное значение для «") + o->title + "»");
                variant = &o->variants[std::size_t(*n)];
                values = variant->values;
            }
            if (key == "latency")
                latency_choice = n;
            if (variant && variant->driver_default) {
                for (const auto& v : o->variants)
                    for (const auto& [id, value] : v.values) {
                        try {
                            remember(id);
                            nv->restore(profile, id);
                        } catch (const NvError&) {
                        }
                    }
                ++done;
                continue;
            }
            bool any = false;
            for (const auto& [id, value] : values) {
                bool added = false;
                try {
                    added = remember(id);
                    nv->set(profile, id, value);
                    any = true;
                } catch (const NvError& e) {
                    if (added)
                        saved.erase(std::to_string(id));
                    if (is_optional(id))
                        skipped.insert(id);
                    else
                        errors.push_back(std::string(o->title) + ": " + e.what());
                }
            }
            if (any)
                ++done;
        }
    }
    if (done > 0) {
        nv->save();
        _save_backup(backup);
    }
    std::string note;
    if ((skipped.contains(ULL_CPL) || skipped.contains(ULL_ON)) && latency_choice == 2)
        note = "Ультра-режим задержки этим драйвером не поддерживается — включён обычный «Вкл.»";
    return { { "ok", errors.empty() }, { "done", done }, { "errors", std::move(errors) }, { "note", note } };
}

ordered_json restore_all(QueryInterface query)
{
    ordered_json backup = _load_backup();
    if (backup.empty())
        return { { "ok", true }, { "count", 0 } };
    auto nv = session(query);
    int count = 0;
    for (const auto& [scope, saved] : backup.items()) {
        std::optional<Handle> profile = scope == "global" ? std::optional<Handle>(nv->base())
                                                          : nv->profile_for_exe(scope, false);
        if (!profile || !saved.is_object())
            continue;
        for (const auto& [key, value] : saved.items()) {
            std::uint32_t id = static_cast<std::uint32_t>(std::stoul(key));
            if (value.is_number())
                nv->set(*profile, id, value.get<std::uint64_t>());
            else
                nv->restore(*profile, id);
            ++count;
        }
    }
    nv->save();
    std::error_code ec;
    std::filesystem::remove(utf8::to_path(BACKUP()), ec);
    return { { "ok", true }, { "count", count } };
}

std::pair<bool, std::string> available(QueryInterface query)
{
    try {
        session(query);
        return { true, "" };
    } catch (const NvError& e) {
        return { false, e.what() };
    }
}

const char* const APP_PATHS[2] = {
    "C:\\Program Files\\NVIDIA Corporation\\NVIDIA App\\CEF\\NVIDIA App.exe",
    "C:\\Program Files\\NVIDIA Corporation\\NVIDIA app\\CEF\\NVIDIA app.exe",
};

gpu_vendor::DriverRecord driver_info()
{
    auto path = gpu_vendor::find_adapter([](const std::string& desc) { return desc.find("nvidia") != std::string::npos; });
    if (!path)
        return {};
    auto text = [&](const char* name) {
        auto v = system::reg_read(system::HKLM, *path, name);
        auto* s = std::get_if<std::string>(&v.value);
        return s ? *s : std::string();
    };
    gpu_vendor::DriverRecord r;
    r.adapter = true;
    r.found = true;
    r.gpu = text("DriverDesc");
    r.version = drivers::nvidia_version(text("DriverVersion"));
    std::tie(r.date, r.age_days) = gpu_vendor::driver_date(text("DriverDate"));
    r.status = gpu_vendor::age_status(r.age_days);
    r.app = gpu_vendor::first_existing({ APP_PATHS[0], APP_PATHS[1] });
    return r;
}

bool open_app(const Starter& start)
{
    auto info = driver_info();
    if (!info.app.empty() && start(info.app))
        return true;
    platform::shell().open(APP_URL);
    return false;
}

ordered_json _worker(const std::string& operation, const ordered_json& args, QueryInterface query)
{
    auto text = [&](const char* key) {
        return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : "";
    };
    try {
        if (operation == "available") {
            auto [ok, why] = available(query);
            return { { "result", { ok, why } } };
        }
        if (operation == "status")
            return { { "result", status(text("exe"), query) } };
        if (operation == "apply")
            return { { "result", apply(args.is_object() && args.contains("changes") ? args["changes"] : ordered_json(),
                                     text("exe"), query) } };
        if (operation == "restore_all")
            return { { "result", restore_all(query) } };
        return { { "error", "Ошибка: неизвестная операция " + operation } };
    } catch (const NvError& e) {
        return { { "error", e.what() } };
    } catch (const std::exception& e) {
        return { { "error", std::string("Ошибка: ") + e.what() } };
    }
}

ordered_json isolated(const std::string& operation, const ordered_json& args, double limit_s, const std::string& exe)
{
    // One operation at a time: two sessions never meet, nor two writes of the backup file.
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    platform::Command cmd { exe.empty() ? platform::host().executable_path() : exe,
        { "--vorlix-worker", WORKER_JOB, operation, json_text::dump(args) }, std::nullopt, "" };
    auto captured = platform::processes().capture(cmd, std::chrono::milliseconds(static_cast<long long>(limit_s * 1000)));
    if (captured.outcome == platform::Captured::Outcome::StartFailed)
        return { { "error", "Не удалось обратиться к драйверу NVIDIA (запуск)" } };
    if (captured.outcome == platform::Captured::Outcome::TimedOut)
        return { { "error", "Драйвер NVIDIA не ответил вовремя" } };
    // The answer is the last line the child printed; a child that died first printed none.
    std::string_view out = captured.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.remove_suffix(1);
    if (out.empty())
        return { { "error", "Драйвер NVIDIA не ответил вовремя" } };
    auto nl = out.find_last_of('\n');
    std::string_view line = nl == std::string_view::npos ? out : out.substr(nl + 1);
    ordered_json answer = ordered_json::parse(line, nullptr, false);
    if (answer.is_discarded() || !answer.is_object() || !(answer.contains("result") || answer.contains("error")))
        return { { "error", "Не удалось обратиться к драйверу NVIDIA (ответ)" } };
    if (answer.contains("error") && !answer["error"].is_string())
        return { { "error", "Не удалось обратиться к драйверу NVIDIA (ответ)" } };
    return answer;
}

} // namespace vorlix::nvidia
