// System information: battery presence now; CPU load, clock, memory and drives join it
// with the hardware features.
#pragma once

namespace vorlix::platform {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // True when the system reports a battery; false when it reports none or the query
    // fails. Off Windows: false.
    virtual bool has_battery() = 0;
};

} // namespace vorlix::platform
