#include <windows.h>

#include "platform/system_parts.h"

namespace vorlix::platform::detail {

// Shared with the other win32 files; defined in host.cpp.
std::wstring wide(std::string_view text);

namespace {

std::uint64_t ticks(const FILETIME& t)
{
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

class Win32SystemInfo final : public SystemInfo {
public:
    bool has_battery() override
    {
        SYSTEM_POWER_STATUS status {};
        if (!GetSystemPowerStatus(&status))
            return false;
        // 128: no system battery; 255: the status is unknown.
        return status.BatteryFlag != 128 && status.BatteryFlag != 255;
    }

    std::optional<CpuTimes> cpu_times() override
    {
        FILETIME idle {}, kernel {}, user {};
        if (!GetSystemTimes(&idle, &kernel, &user))
            return std::nullopt;
        // Kernel time already contains the idle time.
        return CpuTimes { ticks(idle), ticks(kernel) + ticks(user) };
    }

    std::optional<MemoryStatus> memory() override
    {
        MEMORYSTATUSEX status {};
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status))
            return std::nullopt;
        return MemoryStatus { status.ullTotalPhys, status.ullAvailPhys };
    }

    std::optional<DiskSpace> disk_space(const std::string& path) override
    {
        ULARGE_INTEGER available {}, total {}, free {};
        if (path.empty() || !GetDiskFreeSpaceExW(wide(path).c_str(), &available, &total, &free))
            return std::nullopt;
        return DiskSpace { total.QuadPart, free.QuadPart };
    }
};

} // namespace

SystemInfo& system_sysinfo()
{
    static Win32SystemInfo info;
    return info;
}

} // namespace vorlix::platform::detail
