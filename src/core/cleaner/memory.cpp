// Memory status with the standby cache, and the purges of the standby list and of every
// process's working set.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/cleaner/cleaner.h"
#include "core/base/elevation.h"
#include "core/base/processes.h"
#include "platform/cleanup.h"
#include "platform/platform.h"

namespace vorlix::cleaner {

namespace {

constexpr std::string_view STANDBY_QUERY =
    "(Get-CimInstance Win32_PerfRawData_PerfOS_Memory | Select-Object "
    "StandbyCacheNormalPriorityBytes,StandbyCacheReserveBytes,StandbyCacheCoreBytes | ForEach-Object { "
    "$_.StandbyCacheNormalPriorityBytes + $_.StandbyCacheReserveBytes + $_.StandbyCacheCoreBytes })";

constexpr std::uint32_t PURGE_STANDBY = 4;
constexpr std::uint32_t EMPTY_WORKING_SETS = 2;

} // namespace

std::uint64_t _standby_from(std::string_view output)
{
    while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back())))
        output.remove_suffix(1);
    auto cut = output.find_last_of("\r\n");
    std::string_view line = cut == std::string_view::npos ? output : output.substr(cut + 1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc {} || end != line.data() + line.size() || line.empty())
        return 0;
    return value;
}

MemoryInfo memory_info()
{
    MemoryInfo m;
    auto status = platform::sysinfo().memory();
    if (status) {
        m.total = status->total;
        std::uint64_t available = std::min(status->available, status->total);
        m.used = m.total - available;
        if (system::IS_WINDOWS())
            m.standby = _standby_from(system::powershell(STANDBY_QUERY));
        m.free = available > m.standby ? available - m.standby : 0;
        if (m.total > 0)
            m.percent = std::round(static_cast<double>(m.used) / static_cast<double>(m.total) * 1000.0) / 10.0;
    }
    return m;
}

bool _enable_privilege(const std::string& name)
{
    return platform::cleanup().enable_privilege(name);
}

int _empty_working_sets()
{
    return platform::cleanup().empty_working_sets();
}

std::string _status_code(std::uint32_t status)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(status));
    return buffer;
}

bool MemoryPurge::purge_memory(const std::string& mode)
{
    if (!system::IS_WINDOWS() || !system::is_admin())
        return false;
    _enable_privilege("SeProfileSingleProcessPrivilege");
    _enable_privilege("SeIncreaseQuotaPrivilege");
    _enable_privilege("SeDebugPrivilege");
    bool standby = mode == "standby";
    std::uint32_t status = platform::cleanup().memory_list_command(standby ? PURGE_STANDBY : EMPTY_WORKING_SETS);
    if (status == 0)
        return true;
    if (!standby && _empty_working_sets() > 0)
        return true;
    std::lock_guard lock(m_mutex);
    m_error_code = _status_code(status);
    return false;
}

std::string MemoryPurge::last_error() const
{
    std::lock_guard lock(m_mutex);
    return m_error_code;
}

} // namespace vorlix::cleaner
