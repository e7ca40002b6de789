// Off Windows there is no battery to report; processor times, memory and volume space
// come from what Linux gives (/proc/stat, /proc/meminfo, statvfs), so the host build shows
// real usage. Where those are missing the answers are nullopt.
#include <sys/statvfs.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/system_parts.h"

namespace vorlix::platform::detail {

namespace {

// The first line of /proc/stat: "cpu  user nice system idle iowait irq softirq steal guest
// guest_nice". Guest time is already counted in user and nice, so it is left out.
std::optional<CpuTimes> read_proc_stat()
{
    std::ifstream in("/proc/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    std::istringstream fields(line);
    std::string label;
    fields >> label;
    if (label != "cpu")
        return std::nullopt;
    std::uint64_t v[8] = {};
    int n = 0;
    while (n < 8 && fields >> v[n])
        ++n;
    if (n < 4)
        return std::nullopt;
    CpuTimes t;
    t.idle = v[3] + v[4]; // waiting for input or output is idle time too
    for (int i = 0; i < n; ++i)
        t.total += v[i];
    return t;
}

std::optional<MemoryStatus> read_meminfo()
{
    std::ifstream in("/proc/meminfo");
    std::string name;
    std::uint64_t kib = 0;
    std::string unit;
    std::optional<std::uint64_t> total, available;
    while (in >> name >> kib) {
        std::getline(in, unit);
        if (name == "MemTotal:")
            total = kib * 1024;
        else if (name == "MemAvailable:")
            available = kib * 1024;
    }
    if (!total || !available)
        return std::nullopt;
    return MemoryStatus { *total, *available };
}

class PosixSystemInfo final : public SystemInfo {
public:
    bool has_battery() override { return false; }
    std::optional<CpuTimes> cpu_times() override { return read_proc_stat(); }
    std::optional<MemoryStatus> memory() override { return read_meminfo(); }

    std::optional<DiskSpace> disk_space(const std::string& path) override
    {
        struct statvfs s { };
        if (path.empty() || statvfs(path.c_str(), &s) != 0)
            return std::nullopt;
        std::uint64_t unit = s.f_frsize ? s.f_frsize : s.f_bsize;
        return DiskSpace { static_cast<std::uint64_t>(s.f_blocks) * unit, static_cast<std::uint64_t>(s.f_bfree) * unit };
    }
};

} // namespace

SystemInfo& system_sysinfo()
{
    static PosixSystemInfo info;
    return info;
}

} // namespace vorlix::platform::detail
