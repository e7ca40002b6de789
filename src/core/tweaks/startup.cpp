#include "core/tweaks/startup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "core/base/data_folder.h"
#include "core/base/elevation.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/base/settings.h"
#include "core/base/walker.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace vorlix::startup {

const std::array<Source, 5> SOURCES { {
    { "hkcu", system::HKCU, false, "Run", false },
    { "hklm", system::HKLM, false, "Run", true },
    { "hklm32", system::HKLM, false, "Run32", true },
    { "ufolder", system::HKCU, true, "StartupFolder", false },
    { "cfolder", system::HKLM, true, "StartupFolder", true },
} };

const std::array<const char*, 4> IMPACT { "нет", "немного", "средне", "сильно" };

const std::array<Known, 33> KNOWN { {
    { "securityhealth|windows defender|msmpeng", "Защита Windows", "keep", 0 },
    { "realtek|rtkaud|rthdvcpl|nahimic|waves maxx|dolby|sonic studio", "Звук (драйвер)", "keep", 1 },
    { "nvidia|nvcontainer|nvbackend|nvdisplay", "Драйвер NVIDIA", "keep", 1 },
    { "amd|radeon|cncmd|atiedxx", "Драйвер AMD", "keep", 1 },
    { R"(igfx|intel.*graphics|intel\(r\) (graphics|wireless|rapid|management)|ipoint)", "Драйвер Intel", "keep", 1 },
    { "synaptics|elan|syntp|etdctrl|touchpad|precision", "Тачпад (драйвер)", "keep", 1 },
    { R"(\blogi(tech|options)?\b|lghub|razer|synapse|steelseries|corsair|icue|hyperx|ngenuity|bloody|wooting)",
        "Мышь/клавиатура (драйвер, подсветка)", "opt", 2 },
    { R"(kaspersky|avp\.exe|\beset\b|ekrn|avast|\bavg\b|norton|bitdefender|malwarebytes|drweb|360safe|360tray)",
        "Антивирус", "keep", 1 },
    { "bluetooth|btvstack|intel.*wireless", "Bluetooth / Wi-Fi", "keep", 1 },
    { R"(vanguard|\bvgtray|\bvgc\b|faceit|easyanticheat|battleye)", "Античит (нужен для онлайн-игр)", "keep", 1 },
    { "msiafterburner|rtss|rivatuner", "MSI Afterburner / RTSS", "opt", 1 },
    { "steam(?!vr)", "Steam", "off", 3 },
    { "epicgameslauncher|epic games", "Epic Games", "off", 3 },
    { R"(eadesktop|ea app|\borigin\.exe)", "EA App", "off", 3 },
    { R"(ubisoft|upc\.exe|uplay)", "Ubisoft Connect", "off", 3 },
    { R"(battle\.net|battlenet)", "Battle.net", "off", 3 },
    { "goggalaxy|gog galaxy", "GOG Galaxy", "off", 2 },
    { "riot|valorant", "Riot Client", "opt", 2 },
    { "spotify", "Spotify", "off", 2 },
    { "teams|ms-teams", "Microsoft Teams", "off", 3 },
    { "skype", "Skype", "off", 2 },
    { "onedrive", "OneDrive", "opt", 2 },
    { "dropbox|googledrivesync|google drive", "Облачный диск", "opt", 2 },
    { "adobe|acrotray|creative cloud|ccxprocess|agsservice", "Adobe", "off", 3 },
    { "ccleaner|iobit|advanced systemcare|driver booster|auslogics", "«Ускоритель» ПК", "off", 2 },
    { R"(yandex|browser_assistant|\bopera(\s?gx)?\b|edge.*autolaunch|msedge|chrome|brave|vivaldi)",
        "Браузер / его помощник", "off", 2 },
    { "utorrent|bittorrent|qbittorrent|mediaget", "Торрент-клиент", "off", 2 },
    { "discord", "Discord", "opt", 2 },
    { "telegram", "Telegram", "opt", 1 },
    { "whatsapp|viber", "Мессенджер", "opt", 1 },
    { "overwolf|medal|outplayed|geforce experience|nvidia app", "Запись игр / оверлей", "opt", 2 },
    { R"(wallpaper(32|64)?\.exe|wallpaper engine|lively)", "Живые обои", "opt", 2 },
    { R"(cortana|microsoft\.photos|xboxapp|gamebar)", "Приложение Microsoft", "off", 1 },
} };

namespace {

constexpr const char* SETTINGS_KEY = "startup_orig";
constexpr const char* UNKNOWN_ENTRY = "Неизвестная запись";
constexpr const char* MISSING_LABEL = "Файл программы не найден — запись осталась от удалённой программы";
// The restore's failure when entries stay remembered; the reply shows only the counts.
constexpr const char* RESTORE_LEFT = "Не все записи удалось вернуть";

const std::vector<std::regex>& known_regexes()
{
    static const std::vector<std::regex> compiled = [] {
        std::vector<std::regex> out;
        for (const auto& k : KNOWN)
            out.emplace_back(k.pattern, std::regex::ECMAScript | std::regex::optimize);
        return out;
    }();
    return compiled;
}

std::string trim(std::string_view s)
{
    const char* space = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos)
        return "";
    return std::string(s.substr(b, s.find_last_not_of(space) - b + 1));
}

std::string approval_key(const Source& s)
{
    return std::string(APPROVED) + "\\" + s.approval;
}

// An id is the source key and the entry's name joined by the first vertical bar.
struct Parsed {
    const Source* source = nullptr;
    std::string name;
};
Parsed parse_id(std::string_view id)
{
    size_t bar = id.find('|');
    if (bar == std::string_view::npos)
        return {};
    return { source_of(id.substr(0, bar)), std::string(id.substr(bar + 1)) };
}

ordered_json remembered(const ordered_json& settings)
{
    auto it = settings.find(SETTINGS_KEY);
    return it != settings.end() && it->is_object() ? *it : ordered_json::object();
}

std::string folder_of(const char* source_key)
{
    return std::string_view(source_key) == "ufolder" ? USER_FOLDER() : COMMON_FOLDER();
}

int kind_rank(const std::string& kind)
{
    return kind == "off" ? 0 : kind == "opt" ? 1 : 2;
}

} // namespace

std::string USER_FOLDER()
{
    std::string base = platform::host().env("APPDATA").value_or("");
    return system::join(base, "Microsoft\\Windows\\Start Menu\\Programs\\Startup");
}

std::string COMMON_FOLDER()
{
    std::string base = platform::host().env("ProgramData").value_or("C:\\ProgramData");
    return system::join(base, "Microsoft\\Windows\\Start Menu\\Programs\\StartUp");
}

const Source* source_of(std::string_view key)
{
    for (const auto& s : SOURCES)
        if (key == s.key)
            return &s;
    return nullptr;
}

std::uint64_t filetime_now()
{
    using namespace std::chrono;
    auto ticks = duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(system_clock::now().time_since_epoch());
    return static_cast<std::uint64_t>(ticks.count()) + 116444736000000000ull;
}

std::string _exe_of(std::string_view cmd)
{
    std::string raw = trim(cmd);
    // %NAME% references; an unset variable stays as written.
    std::string text;
    for (size_t i = 0; i < raw.size();) {
        size_t close = raw[i] == '%' ? raw.find('%', i + 1) : std::string::npos;
        if (close != std::string::npos && close > i + 1) {
            if (auto value = platform::host().env(raw.substr(i + 1, close - i - 1))) {
                text += *value;
                i = close + 1;
                continue;
            }
            text.append(raw, i, close - i + 1);
            i = close + 1;
            continue;
        }
        text += raw[i++];
    }
    static const std::regex quoted(R"re(^"([^"]+)")re");
    static const std::regex with_ext(R"(^(.+?\.(exe|bat|cmd|com))\b)", std::regex::ECMAScript | std::regex::icase);
    std::smatch m;
    if (std::regex_search(text, m, quoted))
        return m[1].str();
    if (std::regex_search(text, m, with_ext))
        return m[1].str();
    return text.substr(0, text.find(' '));
}

std::vector<std::pair<std::string, std::string>> _reg_values(platform::Hive hive, std::string_view path)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!system::IS_WINDOWS())
        return out;
    for (const auto& name : platform::registry().value_names(hive, path)) {
        if (name.empty())
            continue;
        auto data = system::reg_read_data(hive, path, name);
        if (data && (data->type == platform::RegType::Sz || data->type == platform::RegType::ExpandSz))
            out.emplace_back(name, data->text);
    }
    return out;
}

bool _approved(platform::Hive hive, std::string_view path, std::string_view name)
{
    auto v = system::reg_read(hive, path, name);
    auto bytes = std::get_if<system::Bytes>(&v.value);
    return approval_reads_enabled(v.exists && bytes ? std::optional<std::string>(bytes->data) : std::nullopt);
}

Status _set_approved(platform::Hive hive, std::string_view path, std::string_view name, bool enabled)
{
    platform::RegData data;
    data.type = platform::RegType::Binary;
    data.bytes = approval_bytes(enabled, filetime_now());
    return system::reg_write_data(hive, path, name, data);
}

std::string _file_info_script(const std::vector<std::string>& paths)
{
    // Each path is one single-quoted literal. PowerShell also closes such a literal at the
    // typographic single quotes, so those are doubled as well: a path can never end the
    // literal and become code.
    std::string list;
    for (const auto& p : paths) {
        if (!list.empty())
            list += ",";
        list += "'";
        for (size_t i = 0; i < p.size(); ++i) {
            list += p[i];
            if (p[i] == '\'')
                list += '\'';
            // U+2018 to U+201B: E2 80 98..9B in UTF-8.
            if (i + 2 < p.size() && p.compare(i, 2, "\xE2\x80") == 0 && (unsigned char)p[i + 2] >= 0x98
                && (unsigned char)p[i + 2] <= 0x9B) {
                list += p.substr(i + 1, 2);
                list += p.substr(i, 3);
                i += 2;
            }
        }
        list += "'";
    }
    return "$sh = New-Object -ComObject WScript.Shell; $r = @{}; foreach ($p in @(" + list
        + ")) { $t = $p; try { if ($p -like '*.lnk') { $t = $sh.CreateShortcut($p).TargetPath }; "
          "$v = (Get-Item -LiteralPath $t -ErrorAction Stop).VersionInfo; "
          "$r[$p] = @{ target = $t; company = $v.CompanyName; desc = $v.FileDescription } } "
          "catch { $r[$p] = @{ target = $t } } }; $r | ConvertTo-Json -Compress -Depth 3";
}

std::map<std::string, FileInfo> _file_info(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return {};
    return _file_info_parse(system::powershell(_file_info_script(paths), 40));
}

Verdict _classify(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const auto& t : texts) {
        if (t.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += t;
    }
    joined = utf8::lower(joined);
    const auto& regexes = known_regexes();
    for (size_t i = 0; i < KNOWN.size(); ++i)
        if (std::regex_search(joined, regexes[i]))
            return { KNOWN[i].label, KNOWN[i].kind, KNOWN[i].impact };
    return { "", "opt", 1 };
}

std::vector<StartupItem> scan()
{
    std::vector<StartupItem> items;
    if (!system::IS_WINDOWS())
        return items;
    for (const auto& s : SOURCES) {
        auto entry = [&](std::string name, std::string approval_name, std::string cmd, std::string path) {
            StartupItem it;
            it.id = std::string(s.key) + "|" + approval_name;
            it.src = s.key;
            it.name = std::move(name);
            it.cmd = std::move(cmd);
            it.path = std::move(path);
            it.enabled = _approved(s.hive, approval_key(s), approval_name);
            it.admin = s.admin;
            items.push_back(std::move(it));
        };
        if (!s.folder) {
            for (auto& [name, cmd] : _reg_values(s.hive, std::string_view(s.key) == "hklm32" ? RUN32 : RUN))
                entry(name, name, cmd, _exe_of(cmd));
            continue;
        }
        std::string folder = folder_of(s.key);
        std::error_code ec;
        if (!fs::is_directory(utf8::to_path(folder), ec))
            continue;
        walker::Options options;
        options.max_depth = 0;
        walker::walk(utf8::to_path(folder), options, [&](const walker::Entry& e) {
            if (utf8::ascii_lower(e.name) == "desktop.ini")
                return walker::Step::Next;
            std::string full = system::join(folder, e.name);
            entry(utf8::from_path(utf8::to_path(e.name).stem()), e.name, full, full);
            return walker::Step::Next;
        });
    }

    std::set<std::string> distinct;
    for (const auto& it : items)
        if (!it.path.empty())
            distinct.insert(it.path);
    auto info = _file_info({ distinct.begin(), distinct.end() });

    for (auto& it : items) {
        auto rec = info.find(it.path);
        it.target = rec != info.end() && !rec->second.target.empty() ? rec->second.target : it.path;
        if (rec != info.end()) {
            it.company = rec->second.company;
            it.desc = rec->second.desc;
        }
        std::error_code ec;
        it.exists = !it.target.empty() && fs::exists(utf8::to_path(it.target), ec);
        auto v = _classify({ it.name, it.target, it.desc, it.company });
        if (utf8::lower(it.name + it.target).find("vorlix") != std::string::npos)
            v = { "Vorlix", "opt", 1 };
        it.label = v.label;
        it.kind = v.kind;
        it.impact = v.impact;
        it.impact_text = IMPACT[static_cast<size_t>(std::clamp(v.impact, 0, 3))];
        if (!it.exists) {
            it.kind = "off";
            it.label = MISSING_LABEL;
            it.impact = 0;
            it.impact_text = IMPACT[0];
        }
    }

    std::stable_sort(items.begin(), items.end(), [](const StartupItem& a, const StartupItem& b) {
        if (a.enabled != b.enabled)
            return a.enabled;
        if (kind_rank(a.kind) != kind_rank(b.kind))
            return kind_rank(a.kind) < kind_rank(b.kind);
        if (a.impact != b.impact)
            return a.impact > b.impact;
        return utf8::lower(a.name) < utf8::lower(b.name);
    });
    return items;
}

Status set_enabled(settings::Store& settings, std::string_view id, bool enabled)
{
    auto p = parse_id(id);
    if (!p.source || p.name.empty())
        return fail(UNKNOWN_ENTRY);
    if (p.source->admin && !system::is_admin())
        return fail("admin");
    std::string key = approval_key(*p.source);
    // Read, change and store back as one step, so that two switches at the same moment
    // cannot lose either entry's remembered state.
    std::lock_guard guard(settings.lock());
    ordered_json orig = remembered(settings.load());
    std::string sid(id);
    if (!orig.contains(sid))
        orig[sid] = _approved(p.source->hive, key, p.name);
    if (auto w = _set_approved(p.source->hive, key, p.name, enabled); !w)
        return std::unexpected(w.error());
    if (auto saved = settings.update(ordered_json { { SETTINGS_KEY, orig } }); !saved)
        return std::unexpected(saved.error());
    return {};
}

CleanupResult cleanup(settings::Store& settings)
{
    CleanupResult out;
    for (const auto& it : scan()) {
        if (!it.enabled || it.kind != "off")
            continue;
        (set_enabled(settings, it.id, false) ? out.done : out.skipped).push_back(it.name);
    }
    return out;
}

RestoreResult restore(settings::Store& settings)
{
    RestoreResult out;
    std::lock_guard guard(settings.lock());
    ordered_json orig = remembered(settings.load());
    ordered_json stayed = ordered_json::object();
    for (auto it = orig.begin(); it != orig.end(); ++it) {
        auto p = parse_id(it.key());
        // An id the program cannot have written (a damaged file) names nothing to put back.
        if (!p.source || p.name.empty())
            continue;
        bool state = !it.value().is_boolean() || it.value().get<bool>();
        if ((p.source->admin && !system::is_admin()) || !_set_approved(p.source->hive, approval_key(*p.source), p.name, state)) {
            stayed[it.key()] = it.value();
            continue;
        }
        ++out.count;
    }
    out.left = static_cast<int>(stayed.size());
    // When the store failed the file still lists the entries put back: a later restore
    // writes them once more, which is harmless, but this one did not finish.
    if (auto saved = settings.update(ordered_json { { SETTINGS_KEY, stayed } }); !saved)
        out.status = std::unexpected(saved.error());
    else if (out.left > 0)
        out.status = fail(RESTORE_LEFT);
    return out;
}

int changed_count(const settings::Store& settings)
{
    return static_cast<int>(remembered(settings.load()).size());
}

} // namespace vorlix::startup
