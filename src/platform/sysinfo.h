// System information: battery presence, processor times, physical memory and the space
// of a drive. Each reading is one quick system call, so callers may poll it from request
// threads; nothing here waits for a sampling interval.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlix::platform {

// Processor time summed over all processors since boot, in the system's own ticks (100 ns
// on Windows, clock ticks on Linux). Only differences between two readings mean anything:
// busy share = 1 - Δidle / Δtotal.
struct CpuTimes {
    std::uint64_t idle = 0;
    std::uint64_t total = 0; // idle included
    bool operator==(const CpuTimes&) const = default;
};

// Physical memory in bytes; `available` is what programs can get without swapping.
struct MemoryStatus {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    bool operator==(const MemoryStatus&) const = default;
};

// The volume holding a path, in bytes; `free` counts all free space of the volume.
struct DiskSpace {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    bool operator==(const DiskSpace&) const = default;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // True when the system reports a battery; false when it reports none or the query
    // fails. Off Windows: false.
    virtual bool has_battery() = 0;
    // Cumulative processor times; nullopt when the system does not tell. Off Windows: the
    // times from /proc/stat where it exists, else nullopt.
    virtual std::optional<CpuTimes> cpu_times() = 0;
    // Total and available physical memory; nullopt when the query fails. Off Windows:
    // /proc/meminfo where it exists, else nullopt.
    virtual std::optional<MemoryStatus> memory() = 0;
    // Size and free space of the volume that holds `path` (UTF-8; a drive root such as
    // "C:\" on Windows); nullopt when the path cannot be measured. Off Windows: statvfs of
    // the path, so a Windows drive root gives nullopt.
    virtual std::optional<DiskSpace> disk_space(const std::string& path) = 0;
};

} // namespace vorlix::platform
