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
#include <utility>
#include <vector>

#include "platform/sysinfo.h"

namespace vorlix::hardware {

inline constexpr const char* GPU_CLASS = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

// What the processor query told; the counts are absent when the system gave no whole number.
struct Cpu {
    std::string name;
    std::optional<long long> cores;
    std::optional<long long> threads;
    std::optional<long long> mhz;
};

struct Adapter {
    std::string name;
    double vram_gb = 0; // GiB, one decimal
    std::optional<std::string> driver;
    // False only for the placeholder games_db::main_gpu gives when no adapter was found.
    bool detected = true;
};

struct Memory {
    long long total_gb = 0; // GiB, whole
    long long sticks = 0;
    long long speed = 0; // MHz, the fastest module's
};

struct Disk {
    std::optional<std::string> name;
    std::string type; // "NVMe SSD", "SSD", "HDD" or "Диск"
    long long size_gb = 0; // decimal GB, whole
    bool system = false; // holds the system drive
};

struct WindowsEdition {
    std::string name;
    std::string build;
};

// HardwareInfo: absent parts are those the system did not answer about.
struct HardwareInfo {
    std::optional<Cpu> cpu;
    std::vector<Adapter> gpus;
    Memory ram;
    std::vector<Disk> disks;
    std::optional<WindowsEdition> os;
};

// What the program knows of the PC's hardware, with the main adapter and the two ratings
// (games_db's), published together: a reader that sees `hw` also sees the rest.
struct Hardware {
    HardwareInfo hw;
    Adapter gpu; // the main adapter
    std::pair<double, double> scores { 100, 100 }; // GPU score, CPU score
    std::pair<bool, bool> known { false, false }; // found in the rating tables
};

// Asks the system once, in the order of its six queries; never fails.
HardwareInfo detect();
// Adapter description -> video memory in GiB (one decimal), from the class key.
std::map<std::string, double> _vram_from_registry();
// The disk number of the system drive as text, or "".
std::string powershell_sysdisk();
// The processor-time reading of the previous sample, which the next one is measured
// against (the application state keeps the program's).
struct UsageBaseline {
    std::mutex mutex;
    std::optional<platform::CpuTimes> previous;
};
// {"cpu", "ram", "ram_used", "ram_total", "disk", "disk_free"}; {} without the facility.
nlohmann::ordered_json usage(UsageBaseline&);

} // namespace vorlix::hardware
