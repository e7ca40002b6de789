// Off Windows the system information is neutral.
#include "platform/system_parts.h"

namespace vorlix::platform::detail {

namespace {

class NeutralSystemInfo final : public SystemInfo {
public:
    bool has_battery() override { return false; }
};

} // namespace

SystemInfo& system_sysinfo()
{
    static NeutralSystemInfo info;
    return info;
}

} // namespace vorlix::platform::detail
