// Hardware detection: processor, graphics adapters with their exact video memory, memory
// modules, physical disks and the Windows edition, asked once per run through PowerShell
// CIM queries and the display-adapter class key; and the live usage sample of GET
// /api/usage, which never waits.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "platform/sysinfo.h"

namespace vorlix::hardware {

inline constexpr const char* GPU_CLASS = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

// The HardwareInfo object {"cpu", "gpus", "ram", "disks", "os"}; never fails.
nlohmann::ordered_json detect();
// Adapter description -> video memory in GiB (one decimal), from the class key.
std::map<std::string, double> _vram_from_registry();
// The disk number of the system drive as text, or "".
std::string powershell_sysdisk();
// The main adapter by rating (first among equals), or the placeholder.
nlohmann::ordered_json main_gpu(const nlohmann::ordered_json& info);
// The processor-time reading of the previous sample, which the next one is measured
// against (the application state keeps the program's).
struct UsageBaseline {
    std::mutex mutex;
    std::optional<platform::CpuTimes> previous;
};
// {"cpu", "ram", "ram_used", "ram_total", "disk", "disk_free"}; {} without the facility.
nlohmann::ordered_json usage(UsageBaseline&);

} // namespace vorlix::hardware
