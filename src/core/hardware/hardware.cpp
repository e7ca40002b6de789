#include "core/hardware/hardware.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/rounding.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace vorlix::hardware {

using json = nlohmann::ordered_json;

namespace {

constexpr double GIB = 1073741824.0;
constexpr double GB = 1000000000.0;

// Byte counts divided by 2^30 are exact binary fractions, so x * 10 is exact and the one
// decimal comes out as a decimal rounding of the true value would give it.
double round1(double x)
{
    return static_cast<double>(round_half_even(x * 10.0, Beyond::Saturate)) / 10.0;
}

std::string trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// PowerShell prints most CIM integers as numbers, but some providers hand them over as
// strings ("8589934592") and a broken one may give anything; whatever is not an integer
// reads as nothing.
std::optional<long long> integer(const json& v)
{
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) ? std::numeric_limits<long long>::max()
                                                                                     : static_cast<long long>(u);
    }
    if (v.is_number_integer())
        return v.get<long long>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
            return std::nullopt;
        return static_cast<long long>(d);
    }
    if (v.is_string()) {
        std::string s = trim(v.get_ref<const std::string&>());
        const char* first = s.data();
        if (!s.empty() && s[0] == '+')
            ++first;
        long long n = 0;
        auto [end, ec] = std::from_chars(first, s.data() + s.size(), n);
        if (ec == std::errc() && end == s.data() + s.size() && first != end)
            return n;
    }
    return std::nullopt;
}

const json& field(const json& object, const char* key)
{
    static const json absent;
    if (!object.is_object())
        return absent;
    auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

std::optional<long long> integer_field(const json& object, const char* key)
{
    return integer(field(object, key));
}

long long count_field(const json& object, const char* key)
{
    return std::max(integer_field(object, key).value_or(0), 0LL);
}

// The text form of a value: an enumeration may arrive by name ("SSD") or by number (4).
std::string text_field(const json& object, const char* key)
{
    const json& v = field(object, key);
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.2e18)
            return std::to_string(static_cast<long long>(d));
        return v.dump();
    }
    if (v.is_number())
        return v.dump();
    return "";
}

// A text key of the result: the text itself or the text form of a number; else absent.
std::optional<std::string> optional_text(const json& object, const char* key)
{
    const json& v = field(object, key);
    if (v.is_string() || v.is_number())
        return text_field(object, key);
    return std::nullopt;
}

// The pipeline's objects; anything else in the list is no answer about a device.
std::vector<json> objects(std::string_view query)
{
    std::vector<json> out;
    for (auto& item : system::ps_json(query))
        if (item.is_object())
            out.push_back(std::move(item));
    return out;
}

bool digits_only(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string disk_type(const std::string& bus, const std::string& media)
{
    if (bus == "NVMe" || bus == "17")
        return "NVMe SSD";
    if (media == "SSD" || media == "4")
        return "SSD";
    if (media == "HDD" || media == "3")
        return "HDD";
    return "Диск";
}

std::optional<Cpu> processor()
{
    auto rows
        = objects("Get-CimInstance Win32_Processor | Select-Object Name,NumberOfCores,NumberOfLogicalProcessors,MaxClockSpeed");
    if (rows.empty())
        return std::nullopt;
    const json& p = rows.front();
    return Cpu { trim(text_field(p, "Name")), integer_field(p, "NumberOfCores"), integer_field(p, "NumberOfLogicalProcessors"),
        integer_field(p, "MaxClockSpeed") };
}

std::vector<Adapter> adapters(const std::map<std::string, double>& registry_vram)
{
    std::vector<Adapter> out;
    for (const auto& a : objects("Get-CimInstance Win32_VideoController | Select-Object Name,AdapterRAM,DriverVersion")) {
        std::string name = trim(text_field(a, "Name"));
        std::string lower = utf8::lower(name);
        if (name.empty() || lower.find("basic") != std::string::npos || lower.find("virtual") != std::string::npos)
            continue;
        double vram = 0;
        // AdapterRAM is a 32-bit value that Windows caps near 4 GiB; the class key is exact.
        if (auto it = registry_vram.find(name); it != registry_vram.end() && it->second != 0)
            vram = it->second;
        else
            vram = round1(static_cast<double>(count_field(a, "AdapterRAM")) / GIB);
        out.push_back(Adapter { name, vram, optional_text(a, "DriverVersion") });
    }
    return out;
}

Memory memory_modules()
{
    // Bytes as a double: exact far beyond any real machine, and no overflow to guard.
    double bytes = 0;
    long long speed = 0, sticks = 0;
    for (const auto& m : objects("Get-CimInstance Win32_PhysicalMemory | Select-Object Capacity,Speed,ConfiguredClockSpeed")) {
        ++sticks;
        bytes += static_cast<double>(count_field(m, "Capacity"));
        // Older systems leave ConfiguredClockSpeed at 0 or out.
        long long s = count_field(m, "ConfiguredClockSpeed");
        if (s == 0)
            s = count_field(m, "Speed");
        speed = std::max(speed, s);
    }
    return Memory { round_half_even(bytes / GIB, Beyond::Saturate), sticks, speed };
}

std::vector<Disk> disks()
{
    std::string system_disk = powershell_sysdisk();
    std::vector<Disk> out;
    for (const auto& d : objects("Get-PhysicalDisk | Select-Object FriendlyName,MediaType,Size,BusType,DeviceId")) {
        const json& friendly = field(d, "FriendlyName");
        out.push_back(Disk { friendly.is_string() ? std::optional(friendly.get<std::string>()) : std::nullopt,
            disk_type(text_field(d, "BusType"), text_field(d, "MediaType")),
            round_half_even(static_cast<double>(count_field(d, "Size")) / GB, Beyond::Saturate),
            !system_disk.empty() && text_field(d, "DeviceId") == system_disk });
    }
    return out;
}

std::optional<WindowsEdition> windows_edition()
{
    auto rows = objects("Get-CimInstance Win32_OperatingSystem | Select-Object Caption,BuildNumber");
    if (rows.empty())
        return std::nullopt;
    return WindowsEdition { text_field(rows.front(), "Caption"), text_field(rows.front(), "BuildNumber") };
}

double percent(double part, double whole)
{
    return whole > 0 ? round1(std::clamp(part / whole * 100.0, 0.0, 100.0)) : 0.0;
}

} // namespace

std::map<std::string, double> _vram_from_registry()
{
    std::map<std::string, double> out;
    for (const auto& sub : system::reg_subkeys(system::HKLM, GPU_CLASS)) {
        // Beside the adapters' 0000, 0001, ... the class key holds "Properties" and the like.
        if (!digits_only(sub))
            continue;
        std::string path = std::string(GPU_CLASS) + "\\" + sub;
        auto desc = system::reg_read(system::HKLM, path, "DriverDesc");
        auto* name = std::get_if<std::string>(&desc.value);
        if (!desc.exists || !name)
            continue;
        auto size = system::reg_read(system::HKLM, path, "HardwareInformation.qwMemorySize");
        auto* bytes = std::get_if<std::uint64_t>(&size.value);
        if (size.exists && bytes && *bytes > 0)
            out[*name] = round1(static_cast<double>(*bytes) / GIB);
    }
    return out;
}

std::string powershell_sysdisk()
{
    std::string out = system::powershell("(Get-Partition -DriveLetter $env:SystemDrive[0]).DiskNumber");
    if (out.rfind("\xEF\xBB\xBF", 0) == 0)
        out.erase(0, 3);
    return trim(out);
}

HardwareInfo detect()
{
    // The order is the order of the PowerShell processes; each waits for the one before.
    HardwareInfo info;
    info.cpu = processor();
    auto registry_vram = _vram_from_registry();
    info.gpus = adapters(registry_vram);
    info.ram = memory_modules();
    info.disks = disks();
    info.os = windows_edition();
    return info;
}

json usage(UsageBaseline& baseline)
{
    auto* info = platform::current().sysinfo;
    if (!info)
        return json::object();
    auto mem = info->memory();
    std::optional<platform::CpuTimes> now;
    std::optional<platform::CpuTimes> before;
    {
        // Read under the lock, so that each call's baseline is the reading just before it.
        std::lock_guard lock(baseline.mutex);
        now = info->cpu_times();
        before = baseline.previous;
        if (now)
            baseline.previous = now;
    }
    if (!now || !mem || mem->total == 0)
        return json::object();

    double cpu = 0;
    if (before && now->total > before->total && now->idle >= before->idle) {
        double total = static_cast<double>(now->total - before->total);
        double idle = static_cast<double>(now->idle - before->idle);
        cpu = percent(total - idle, total);
    }
    double total = static_cast<double>(mem->total);
    double used = static_cast<double>(mem->total - std::min(mem->available, mem->total));
    json out = { { "cpu", cpu }, { "ram", percent(used, total) }, { "ram_used", round1(used / GIB) },
        { "ram_total", round1(total / GIB) } };

    std::string drive = platform::host().env("SystemDrive").value_or("");
    if (drive.empty())
        drive = "C:";
    if (auto space = info->disk_space(drive + "\\"); space && space->total > 0) {
        double size = static_cast<double>(space->total);
        double free = static_cast<double>(std::min(space->free, space->total));
        out["disk"] = percent(size - free, size);
        out["disk_free"] = round_half_even(free / GIB, Beyond::Saturate);
    }
    return out;
}


} // namespace vorlix::hardware
