#include <windows.h>

#include "platform/system_parts.h"

namespace vorlix::platform::detail {

namespace {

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
};

} // namespace

SystemInfo& system_sysinfo()
{
    static Win32SystemInfo info;
    return info;
}

} // namespace vorlix::platform::detail
