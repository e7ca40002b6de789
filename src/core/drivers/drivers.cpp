#include "core/drivers/drivers.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "core/journal/journal.h"
#include "core/base/processes.h"
#include "platform/localtime.h"
#include "platform/utf8.h"

namespace vorlix::drivers {

namespace {

using namespace std::chrono;

bool contains_any(const std::string& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.find(p) != std::string::npos)
            return true;
    return false;
}

std::string field(const nlohmann::ordered_json& record, const char* key)
{
    if (!record.is_object())
        return "";
    auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return "";
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

long long code_of(const nlohmann::ordered_json& record)
{
    auto it = record.find("ConfigManagerErrorCode");
    if (it == record.end())
        return 0;
    if (it->is_number_integer())
        return it->get<long long>();
    if (it->is_number())
        return static_cast<long long>(it->get<double>());
    return 0;
}

int rank(const std::string& lower_name)
{
    if (lower_name.find("nvidia") != std::string::npos)
        return 3;
    if (contains_any(lower_name, { "radeon rx", "arc" }))
        return 2;
    if (lower_name.find("radeon") != std::string::npos)
        return 1;
    return 0;
}

const char* SURVEY_Q = "Get-CimInstance Win32_PnPSignedDriver | Where-Object DeviceName | Select-Object "
                       "DeviceName,DeviceClass,DriverVersion,DriverDate,Manufacturer,DriverProviderName,DeviceID";
const char* PROBLEMS_Q = "Get-CimInstance Win32_PnPEntity | Where-Object { $_.ConfigManagerErrorCode -ne 0 } | "
                         "Select-Object Name,PNPClass,ConfigManagerErrorCode,DeviceID";

const char* SEARCH_SCRIPT = "$ErrorActionPreference='Stop';"
                            "$s=New-Object -ComObject Microsoft.Update.Session;"
                            "$q=$s.CreateUpdateSearcher();"
                            "$r=$q.Search(\"IsInstalled=0 and Type='Driver' and IsHidden=0\");"
                            "$o=@(foreach($u in $r.Updates){[pscustomobject]@{"
                            "id=$u.Identity.UpdateID;title=$u.Title;cls=$u.DriverClass;"
                            "maker=$u.DriverManufacturer;model=$u.DriverModel;"
                            "date=$u.DriverVerDate.ToString('dd.MM.yyyy');size=[int64]$u.MaxDownloadSize}});"
                            "if($o.Count -gt 0){ConvertTo-Json -InputObject $o -Compress}";

constexpr double SEARCH_LIMIT_S = 600;
constexpr double INSTALL_LIMIT_S = 1800;

} // namespace

const Group GROUPS[8] = {
    { "gpu", "Видеокарта", "gamepad" },
    { "wifi", "Wi-Fi", "wifi" },
    { "lan", "Проводной интернет", "plug" },
    { "bt", "Bluetooth", "bluetooth" },
    { "audio", "Звук", "volume" },
    { "chipset", "Чипсет и система", "puzzle" },
    { "storage", "Накопители", "disk" },
    { "usb", "USB", "link" },
};

const VendorLink VENDOR_LINKS[3] = {
    { "nvidia", "NVIDIA App / сайт NVIDIA", "https://www.nvidia.com/ru-ru/software/nvidia-app/" },
    { "amd", "AMD Adrenalin", "https://www.amd.com/ru/support/download/drivers.html" },
    { "intel", "Intel Driver & Support Assistant", "https://www.intel.com/content/www/us/en/support/detect.html" },
};

const VendorLink* vendor_link(std::string_view vendor)
{
    for (const auto& link : VENDOR_LINKS)
        if (vendor == link.vendor)
            return &link;
    return nullptr;
}

std::string error_text(long long code)
{
    switch (code) {
    case 1: return "Устройство настроено неправильно";
    case 3: return "Драйвер повреждён";
    case 10: return "Устройство не запускается";
    case 18: return "Нужно переустановить драйвер";
    case 24: return "Устройство не найдено или не работает";
    case 28: return "Драйвер не установлен";
    case 31: return "Драйвер работает с ошибкой";
    case 43: return "Устройство сообщило о сбое";
    default: return "Ошибка устройства";
    }
}

Day today()
{
    if (auto d = _date(platform::local_time("%Y-%m-%d")))
        return *d;
    return Day { floor<std::chrono::days>(system_clock::now()) };
}

std::string nvidia_version(std::string_view version)
{
    auto last = version.rfind('.');
    if (last == std::string_view::npos)
        return std::string(version);
    auto before = version.rfind('.', last == 0 ? 0 : last - 1);
    std::string_view a = before == std::string_view::npos || last == 0 ? version.substr(0, last)
                                                                        : version.substr(before + 1, last - before - 1);
    std::string joined = std::string(a) + std::string(version.substr(last + 1));
    if (joined.size() < 5)
        return std::string(version);
    return joined.substr(joined.size() - 5, 3) + "." + joined.substr(joined.size() - 2);
}

std::optional<std::string> _group(const DriverRecord& r)
{
    std::string cls = utf8::ascii_lower(r.cls);
    std::transform(cls.begin(), cls.end(), cls.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    std::string name = utf8::lower(r.name);
    if (cls == "DISPLAY")
        return "gpu";
    if (cls == "NET") {
        if (contains_any(name, { "wan miniport", "virtual", "vpn", "tap-", "wintun", "loopback", "kernel debug",
                "bluetooth device", "wi-fi direct", "hyper-v", "vmware", "virtualbox" }))
            return std::nullopt;
        if (contains_any(name, { "wi-fi", "wifi", "wireless", "wlan", "802.11" }))
            return "wifi";
        return "lan";
    }
    if (cls == "BLUETOOTH") {
        if (contains_any(name, { "enumerator", "rfcomm", "le generic", "device (", "avrcp", "hands-free", "a2dp" }))
            return std::nullopt;
        return "bt";
    }
    if (cls == "MEDIA") {
        if (contains_any(name, { "streaming service proxy", "virtual audio", "virtual cable", "steam streaming",
                "voicemeeter", "nvidia broadcast", "oculus virtual", "remote audio" }))
            return std::nullopt;
        return "audio";
    }
    if (cls == "SCSIADAPTER" || cls == "HDC")
        return "storage";
    if (cls == "USB" && contains_any(name, { "host controller", "xhci", "root hub 3", "usb4" }))
        return "usb";
    if (cls == "SYSTEM"
        && contains_any(name, { "chipset", "smbus", "psp", "gpio", "management engine", "serial io", "pci express root",
            "gna", "dynamic tuning", "ppm", "i2c" }))
        return "chipset";
    return std::nullopt;
}

Survey survey(const nlohmann::ordered_json& drivers, const nlohmann::ordered_json& devices, const Day& now)
{
    Survey out;
    std::set<std::pair<std::string, std::string>> seen;
    if (drivers.is_array()) {
        for (const auto& rec : drivers) {
            DriverRecord r { field(rec, "DeviceName"), field(rec, "DeviceClass"), field(rec, "DriverVersion"),
                field(rec, "DriverProviderName"), field(rec, "DriverDate") };
            auto group = _group(r);
            if (!group || !seen.emplace(r.name, r.version).second)
                continue;
            DriverEntry e;
            e.name = r.name;
            e.version = r.version;
            e.provider = r.provider;
            auto d = _date(r.date);
            if (d) {
                e.date = date_text(*d);
                e.age_days = (sys_days { now } - sys_days { *d }).count();
            }
            std::string name = utf8::lower(r.name);
            std::string provider = utf8::lower(r.provider);
            e.status = "ok";
            if (*group == "gpu") {
                e.graphics = true;
                e.vendor = name.find("nvidia") != std::string::npos                     ? "nvidia"
                    : contains_any(name, { "amd", "radeon" })                            ? "amd"
                    : name.find("intel") != std::string::npos                            ? "intel"
                                                                                         : "";
                if (e.vendor == "nvidia")
                    e.pretty = nvidia_version(e.version);
                if (provider.find("microsoft") != std::string::npos || name.find("basic display") != std::string::npos) {
                    e.status = "bad";
                    e.note = "Стоит базовый драйвер Windows — поставь драйвер производителя";
                } else if (!e.age_days) {
                    e.status = "check";
                    e.note = "Не удалось узнать дату драйвера — проверь обновления";
                } else if (*e.age_days > 180) {
                    e.status = "old";
                    e.note = "Драйверу больше полугода — скорее всего есть новее";
                } else if (*e.age_days > 60) {
                    e.status = "check";
                    e.note = "Возможно, вышла новая версия";
                }
            } else if (e.age_days && *e.age_days > 1460 && provider.find("microsoft") == std::string::npos) {
                e.status = "check";
                e.note = "Драйвер старый — проверь обновления";
            }
            out.groups[*group].push_back(std::move(e));
        }
    }
    if (devices.is_array()) {
        for (const auto& rec : devices) {
            if (!rec.is_object())
                continue;
            long long code = code_of(rec);
            if (code == 22 || code == 45)
                continue;
            std::string name = field(rec, "Name");
            out.problems.push_back(
                { name.empty() ? "Неизвестное устройство" : name, field(rec, "PNPClass"), code, error_text(code) });
        }
    }
    if (auto it = out.groups.find("gpu"); it != out.groups.end())
        std::stable_sort(it->second.begin(), it->second.end(), [](const DriverEntry& a, const DriverEntry& b) {
            return rank(utf8::lower(a.name)) > rank(utf8::lower(b.name));
        });
    return out;
}

Survey survey()
{
    auto drivers = system::ps_json(SURVEY_Q);
    auto devices = system::ps_json(PROBLEMS_Q);
    return survey(drivers, devices, today());
}

std::vector<std::string> guid_ids(const std::vector<std::string>& ids)
{
    std::vector<std::string> out;
    for (const auto& id : ids) {
        bool shaped = id.size() == 36 && std::all_of(id.begin(), id.end(), [](unsigned char ch) {
            return std::isxdigit(ch) || ch == '-';
        });
        if (shaped)
            out.push_back(id);
    }
    return out;
}

std::string install_script(const std::vector<std::string>& ids)
{
    std::string list;
    for (const auto& id : ids)
        list += (list.empty() ? "'" : ",'") + id + "'";
    return "$ErrorActionPreference='Stop';"
           "$ids=@("
        + list
        + ");"
          "$s=New-Object -ComObject Microsoft.Update.Session;"
          "$r=$s.CreateUpdateSearcher().Search(\"IsInstalled=0 and Type='Driver'\");"
          "$c=New-Object -ComObject Microsoft.Update.UpdateColl;"
          "foreach($u in $r.Updates){if($ids -contains $u.Identity.UpdateID){"
          "if(-not $u.EulaAccepted){$u.AcceptEula()};[void]$c.Add($u)}};"
          "if($c.Count -eq 0){'NONE';exit};"
          "$d=$s.CreateUpdateDownloader();$d.Updates=$c;[void]$d.Download();"
          "$i=$s.CreateUpdateInstaller();$i.Updates=$c;$x=$i.Install();"
          "'RESULT='+$x.ResultCode+';REBOOT='+$x.RebootRequired";
}

InstallState install_outcome(const std::string& output)
{
    InstallState st;
    auto parsed = parse_install_output(output);
    if (parsed.none) {
        st.state = "error";
        st.log = { "Обновления больше не доступны — проверь ещё раз" };
    } else if (parsed.result == 2 || parsed.result == 3) {
        st.state = "done";
        st.reboot = parsed.reboot;
        st.log = { parsed.result == 3 ? "Готово (часть с ошибками)" : "Готово" };
    } else {
        std::string_view text = output;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        // Cut on a character boundary so the log stays valid UTF-8.
        size_t from = text.size() > 300 ? text.size() - 300 : 0;
        while (from > 0 && from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
            ++from;
        st.state = "error";
        st.log = { "Установка не удалась", std::string(text.substr(from)) };
    }
    return st;
}

Drivers::Drivers(jobs::Runner::Log log)
    : m_scan("обзор драйверов", log)
    , m_search("поиск драйверов", log)
    , m_install("установка драйверов", std::move(log))
{
}

void Drivers::scan()
{
    // A failed survey leaves the earlier result in place: nothing is stored before the end.
    m_scan.start([this](jobs::Context&) { m_devices.store(std::make_shared<const Survey>(survey())); });
}

void Drivers::wu_search()
{
    m_search.start(
        [this](jobs::Context&) {
            SearchOutput parsed;
            try {
                parsed = parse_search_output(system::powershell(SEARCH_SCRIPT, SEARCH_LIMIT_S));
            } catch (const std::exception& e) {
                parsed = { false, {}, e.what() };
            }
            auto st = std::make_shared<SearchState>();
            if (parsed.ok) {
                st->state = "done";
                st->updates = std::move(parsed.updates);
            } else {
                st->state = "error";
                st->error = parsed.error;
            }
            m_wu_state.store(std::move(st));
        },
        [this] {
            auto st = std::make_shared<SearchState>();
            st->state = "searching";
            m_wu_state.store(std::move(st));
        });
}

bool Drivers::wu_install(const std::vector<std::string>& ids)
{
    if (ids.empty())
        return false;
    return m_install.start(
        [this, ids](jobs::Context&) {
            system::create_restore_point();
            m_install_state.store(std::make_shared<const InstallState>(
                InstallState { "running", { "Создаю точку восстановления…", "Скачиваю и устанавливаю драйверы…" } }));
            // Whatever happens, the state leaves "running", or no installation could start again.
            try {
                auto kept = guid_ids(ids);
                std::string output = kept.empty() ? "NONE" : system::powershell(install_script(kept), INSTALL_LIMIT_S);
                m_install_state.store(std::make_shared<const InstallState>(install_outcome(output)));
            } catch (...) {
                m_install_state.store(std::make_shared<const InstallState>(InstallState { "error", { "Установка не удалась" } }));
                throw;
            }
        },
        [this] {
            m_install_state.store(
                std::make_shared<const InstallState>(InstallState { "running", { "Создаю точку восстановления…" } }));
        });
}

void Drivers::wait() const
{
    m_scan.wait();
    m_search.wait();
    m_install.wait();
}

} // namespace vorlix::drivers
