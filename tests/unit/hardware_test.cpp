#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/games/db.h"
#include "core/drivers/gpu_vendor.h"
#include "core/hardware/hardware.h"
#include "server/hardware/json.h"
#include "support/fake_platform.h"

using namespace vorlix;
using nlohmann::ordered_json;
using platform::Hive;
using platform::RegData;

namespace {

// The queries as Windows must receive them.
constexpr const char* CPU_Q
    = "Get-CimInstance Win32_Processor | Select-Object Name,NumberOfCores,NumberOfLogicalProcessors,MaxClockSpeed";
constexpr const char* GPU_Q = "Get-CimInstance Win32_VideoController | Select-Object Name,AdapterRAM,DriverVersion";
constexpr const char* RAM_Q = "Get-CimInstance Win32_PhysicalMemory | Select-Object Capacity,Speed,ConfiguredClockSpeed";
constexpr const char* SYSDISK_Q = "(Get-Partition -DriveLetter $env:SystemDrive[0]).DiskNumber";
constexpr const char* DISK_Q = "Get-PhysicalDisk | Select-Object FriendlyName,MediaType,Size,BusType,DeviceId";
constexpr const char* OS_Q = "Get-CimInstance Win32_OperatingSystem | Select-Object Caption,BuildNumber";

const std::string CLASS_KEY = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

const char* NEUTRAL = R"({"cpu":{},"gpus":[],"ram":{"total_gb":0,"sticks":0,"speed":0},"disks":[],"os":{}})";

ordered_json parsed(const char* text)
{
    return ordered_json::parse(text);
}

// What the snapshot sends of the detected hardware.
ordered_json detected()
{
    return server::hardware_json(hardware::detect());
}

void adapter_key(test::FakePlatform& fake, const std::string& sub, const std::string& desc, std::optional<RegData> size)
{
    fake.set(Hive::LocalMachine, CLASS_KEY + "\\" + sub, "DriverDesc", RegData::sz(desc));
    if (size)
        fake.set(Hive::LocalMachine, CLASS_KEY + "\\" + sub, "HardwareInformation.qwMemorySize", *size);
}

} // namespace

// ---- detect ----------------------------------------------------------------------------

TEST(HardwareDetect, RunsTheSixQueriesInOrderAndBuildsTheInfo)
{
    test::FakePlatform fake;
    fake.on_powershell("Win32_Processor",
        R"({"Name":"AMD Ryzen 5 5600X 6-Core Processor             ","NumberOfCores":6,"NumberOfLogicalProcessors":12,"MaxClockSpeed":3701})");
    fake.on_powershell("Win32_VideoController",
        R"([{"Name":"Intel(R) UHD Graphics 770","AdapterRAM":1073741824,"DriverVersion":"31.0.101.4502"},)"
        R"({"Name":"NVIDIA GeForce RTX 3060","AdapterRAM":4293918720,"DriverVersion":"31.0.15.3623"}])");
    fake.on_powershell("Win32_PhysicalMemory",
        R"([{"Capacity":8589934592,"Speed":3200,"ConfiguredClockSpeed":0},{"Capacity":8589934592,"Speed":3200,"ConfiguredClockSpeed":0}])");
    fake.on_powershell("Get-Partition",
        "\xEF\xBB\xBF"
        "0\r\n");
    fake.on_powershell("Get-PhysicalDisk",
        R"([{"FriendlyName":"Samsung SSD 980 PRO 1TB","MediaType":4,"Size":1000204886016,"BusType":17,"DeviceId":"0"},)"
        R"({"FriendlyName":"ST2000DM008-2FR102","MediaType":3,"Size":2000398934016,"BusType":11,"DeviceId":"1"}])");
    fake.on_powershell("Win32_OperatingSystem",
        "\xEF\xBB\xBF"
        R"({"Caption":"Microsoft Windows 11 Pro","BuildNumber":"22631"})"
        "\r\n");
    adapter_key(fake, "0000", "Intel(R) UHD Graphics 770", RegData::qword(2147483648u));
    adapter_key(fake, "0001", "NVIDIA GeForce RTX 3060", RegData::qword(8589934592u));

    auto info = detected();

    EXPECT_EQ(info, parsed(R"({
        "cpu": {"name": "AMD Ryzen 5 5600X 6-Core Processor", "cores": 6, "threads": 12, "mhz": 3701},
        "gpus": [{"name": "Intel(R) UHD Graphics 770", "vram_gb": 2.0, "driver": "31.0.101.4502"},
                 {"name": "NVIDIA GeForce RTX 3060", "vram_gb": 8.0, "driver": "31.0.15.3623"}],
        "ram": {"total_gb": 16, "sticks": 2, "speed": 3200},
        "disks": [{"name": "Samsung SSD 980 PRO 1TB", "type": "NVMe SSD", "size_gb": 1000, "system": true},
                  {"name": "ST2000DM008-2FR102", "type": "HDD", "size_gb": 2000, "system": false}],
        "os": {"name": "Microsoft Windows 11 Pro", "build": "22631"}})"));
    // Key order is part of what the front-end receives.
    EXPECT_EQ(info.dump().substr(0, 8), R"({"cpu":{)");

    const std::string prefix = "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; ";
    const std::string to_json = " | ConvertTo-Json -Depth 3 -Compress";
    EXPECT_EQ(fake.powershell_scripts(),
        (std::vector<std::string> { prefix + CPU_Q + to_json, prefix + GPU_Q + to_json, prefix + RAM_Q + to_json,
            prefix + SYSDISK_Q, prefix + DISK_Q + to_json, prefix + OS_Q + to_json }));
}

TEST(HardwareDetect, NeutralOffWindowsAndWhenPowerShellFails)
{
    struct Case {
        const char* what;
        std::function<void(test::FakePlatform&)> setup;
    };
    const Case cases[] = {
        { "off Windows",
            [](test::FakePlatform& f) {
                f.windows = false;
                f.on_powershell("", R"({"Name":"x"})");
            } },
        { "no output", [](test::FakePlatform&) {} },
        { "an error instead of JSON",
            [](test::FakePlatform& f) {
                f.on_command("powershell", 1, "Get-CimInstance : Доступ запрещен.\r\n+ CategoryInfo : NotSpecified");
            } },
        { "cut-off JSON", [](test::FakePlatform& f) { f.on_powershell("", R"([{"Name":"NVIDIA GeForce RTX 3060","Adapt)"); } },
        { "JSON that is no object", [](test::FakePlatform& f) { f.on_powershell("", R"([1,"two",null,[3]])"); } },
        { "PowerShell missing", [](test::FakePlatform& f) { f.on_start_failure("powershell"); } },
        { "time-out", [](test::FakePlatform& f) { f.on_timeout("powershell"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform fake;
        adapter_key(fake, "0000", "NVIDIA GeForce RTX 3060", RegData::qword(8589934592u));
        c.setup(fake);
        EXPECT_EQ(detected(), parsed(NEUTRAL));
        if (!fake.windows) {
            EXPECT_TRUE(fake.commands.empty());
        }
    }
}

TEST(HardwareDetect, ReadsOddValuesTolerantly)
{
    test::FakePlatform fake;
    // Numbers as strings, nulls, nested objects and stray list items, as a broken provider
    // or another PowerShell version might print them.
    fake.on_powershell("Win32_Processor",
        R"([null, {"Name":null,"NumberOfCores":"6","NumberOfLogicalProcessors":{"Value":12},"MaxClockSpeed":"fast"}])");
    fake.on_powershell("Win32_VideoController",
        R"([{"Name":{"x":1},"AdapterRAM":1},{"Name":"  Radeon RX 580  ","AdapterRAM":"4294967296","DriverVersion":null},)"
        R"({"Name":"Matrox G200","AdapterRAM":[1,2]}, "NVIDIA"])");
    fake.on_powershell("Win32_PhysicalMemory", R"([{"Capacity":"8589934592","Speed":"2666"},{"Capacity":-5,"Speed":null}])");
    fake.on_powershell("Get-Partition", "2");
    fake.on_powershell("Get-PhysicalDisk",
        R"([{"FriendlyName":7,"MediaType":null,"Size":"bad","DeviceId":2},{"MediaType":{"v":4},"Size":1.5e9,"DeviceId":"02"}])");
    fake.on_powershell("Win32_OperatingSystem", R"({"Caption":null,"BuildNumber":19045})");

    EXPECT_EQ(detected(), parsed(R"({
        "cpu": {"name": "", "cores": 6, "threads": null, "mhz": null},
        "gpus": [{"name": "Radeon RX 580", "vram_gb": 4.0, "driver": null},
                 {"name": "Matrox G200", "vram_gb": 0.0, "driver": null}],
        "ram": {"total_gb": 8, "sticks": 2, "speed": 2666},
        "disks": [{"name": null, "type": "Диск", "size_gb": 0, "system": true},
                  {"name": null, "type": "Диск", "size_gb": 2, "system": false}],
        "os": {"name": "", "build": "19045"}})"));
}

TEST(HardwareDetect, LeavesOutBasicAndVirtualAdaptersInAnyCase)
{
    test::FakePlatform fake;
    fake.on_powershell("Win32_VideoController",
        R"([{"Name":"Microsoft Basic Display Adapter","AdapterRAM":0},{"Name":"Microsoft BASIC Render Driver"},)"
        R"({"Name":"Parsec Virtual Display Adapter"},{"Name":"VIRTUALBOX graphics"},{"Name":"   "},{"AdapterRAM":1073741824},)"
        R"({"Name":"NVIDIA GeForce RTX 4060","AdapterRAM":4293918720,"DriverVersion":"32.0.15.6094"}])");
    EXPECT_EQ(
        detected()["gpus"], parsed(R"([{"name": "NVIDIA GeForce RTX 4060", "vram_gb": 4.0, "driver": "32.0.15.6094"}])"));
}

TEST(HardwareDetect, VideoMemoryFromTheClassKeyOnlyForTheExactName)
{
    test::FakePlatform fake;
    fake.on_powershell("Win32_VideoController",
        R"([{"Name":"NVIDIA GeForce RTX 3060","AdapterRAM":4293918720},{"Name":"NVIDIA GeForce RTX 3070","AdapterRAM":4293918720},)"
        R"({"Name":"AMD Radeon RX 6600","AdapterRAM":4293918720}])");
    adapter_key(fake, "0000", "NVIDIA GeForce RTX 3060", RegData::qword(8589934592u));
    // One character more than the CIM name: the capped CIM value stays.
    adapter_key(fake, "0001", "NVIDIA GeForce RTX 3070 ", RegData::qword(8589934592u));
    // A size that rounds to 0.0 GiB tells nothing either.
    adapter_key(fake, "0002", "AMD Radeon RX 6600", RegData::qword(1048576));

    auto gpus = detected()["gpus"];
    ASSERT_EQ(gpus.size(), 3u);
    EXPECT_EQ(gpus[0]["vram_gb"], 8.0);
    EXPECT_EQ(gpus[1]["vram_gb"], 4.0);
    EXPECT_EQ(gpus[2]["vram_gb"], 4.0);
}

TEST(HardwareDetect, ClassKeyPassReadsIntegerSizesOfNumberedSubkeys)
{
    struct Case {
        const char* what;
        std::function<void(test::FakePlatform&)> setup;
        std::map<std::string, double> expected;
    };
    const Case cases[] = {
        { "a QWORD", [](auto& f) { adapter_key(f, "0000", "NVIDIA GeForce RTX 3060", RegData::qword(8589934592u)); },
            { { "NVIDIA GeForce RTX 3060", 8.0 } } },
        { "a DWORD, rounded to one decimal",
            [](auto& f) { adapter_key(f, "0003", "Intel(R) Iris(R) Xe Graphics", RegData::dword(2202009600u)); },
            { { "Intel(R) Iris(R) Xe Graphics", 2.1 } } },
        { "bytes, text and zero ignored",
            [](auto& f) {
                adapter_key(f, "0000", "A", RegData::binary(std::string("\x00\x00\x00\x00\x02\x00\x00\x00", 8)));
                adapter_key(f, "0001", "B", RegData::sz("8589934592"));
                adapter_key(f, "0002", "C", RegData::qword(0));
                adapter_key(f, "0003", "D", std::nullopt);
            },
            {} },
        { "only subkeys of digits",
            [](auto& f) {
                adapter_key(f, "Properties", "A", RegData::qword(8589934592u));
                adapter_key(f, "0000x", "B", RegData::qword(8589934592u));
                adapter_key(f, "12", "C", RegData::qword(1073741824u));
            },
            { { "C", 1.0 } } },
        { "no DriverDesc, no entry",
            [](auto& f) {
                f.set(Hive::LocalMachine, CLASS_KEY + "\\0000", "HardwareInformation.qwMemorySize", RegData::qword(1073741824u));
            },
            {} },
        { "the later subkey wins, unless it has no size",
            [](auto& f) {
                adapter_key(f, "0000", "NVIDIA GeForce RTX 4070", RegData::qword(6442450944u));
                adapter_key(f, "0001", "NVIDIA GeForce RTX 4070", RegData::qword(12884901888u));
                adapter_key(f, "0002", "NVIDIA GeForce RTX 4070", RegData::qword(0));
            },
            { { "NVIDIA GeForce RTX 4070", 12.0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform fake;
        c.setup(fake);
        EXPECT_EQ(hardware::_vram_from_registry(), c.expected);
    }
}

TEST(HardwareDetect, MemoryModules)
{
    struct Case {
        const char* answer;
        int total_gb, sticks, speed;
    };
    const Case cases[] = {
        { R"([{"Capacity":8589934592,"Speed":3200,"ConfiguredClockSpeed":0},{"Capacity":8589934592,"Speed":3200,"ConfiguredClockSpeed":0}])",
            16, 2, 3200 },
        { R"({"Capacity":17179869184,"Speed":2666,"ConfiguredClockSpeed":null})", 16, 1, 2666 },
        { R"([{"Capacity":8589934592,"Speed":3200,"ConfiguredClockSpeed":3600},{"Capacity":8589934592,"Speed":2400}])", 16, 2,
            3600 },
        { R"([{"Capacity":8589934592}])", 8, 1, 0 },
        // 2.5 and 3.5 GiB: halves to the even neighbour.
        { R"([{"Capacity":2684354560}])", 2, 1, 0 },
        { R"([{"Capacity":3758096384}])", 4, 1, 0 },
        { "", 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        test::FakePlatform fake;
        fake.on_powershell("Win32_PhysicalMemory", c.answer);
        ordered_json expected = { { "total_gb", c.total_gb }, { "sticks", c.sticks }, { "speed", c.speed } };
        EXPECT_EQ(detected()["ram"], expected);
    }
}

TEST(HardwareDetect, ClassifiesDisksAndMarksTheSystemDisk)
{
    struct Case {
        const char* disk;
        const char* type;
        int size_gb;
        bool system;
    };
    const Case cases[] = {
        { R"({"BusType":17,"MediaType":4,"Size":1000204886016,"DeviceId":"1"})", "NVMe SSD", 1000, true },
        { R"({"BusType":"NVMe","MediaType":"Unspecified","Size":512110190592,"DeviceId":1})", "NVMe SSD", 512, true },
        { R"({"BusType":"17","MediaType":"3","Size":"256060514304","DeviceId":"10"})", "NVMe SSD", 256, false },
        { R"({"BusType":"SATA","MediaType":"SSD","Size":480103981056,"DeviceId":"01"})", "SSD", 480, false },
        { R"({"BusType":11,"MediaType":4,"Size":1500000000,"DeviceId":"2"})", "SSD", 2, false },
        { R"({"BusType":11,"MediaType":"HDD","Size":2500000000,"DeviceId":"3"})", "HDD", 2, false },
        { R"({"BusType":7,"MediaType":3,"Size":4000787030016})", "HDD", 4001, false },
        { R"({"BusType":11,"MediaType":0,"Size":999999999})", "Диск", 1, false },
        { R"({"BusType":"USB","MediaType":"Unspecified"})", "Диск", 0, false },
    };
    std::string answer = "[";
    for (const auto& c : cases)
        answer += std::string(answer.size() > 1 ? "," : "") + c.disk;
    answer += "]";

    for (const char* sysdisk : { " 1\r\n", "" }) {
        SCOPED_TRACE(std::string("system disk number ") + sysdisk);
        test::FakePlatform fake;
        fake.on_powershell("Get-PhysicalDisk", answer);
        fake.on_powershell("Get-Partition", sysdisk);
        auto disks = detected()["disks"];
        ASSERT_EQ(disks.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].disk);
            EXPECT_EQ(disks[i]["type"], cases[i].type);
            EXPECT_EQ(disks[i]["size_gb"], cases[i].size_gb);
            EXPECT_EQ(disks[i]["system"], cases[i].system && *sysdisk != '\0');
            EXPECT_TRUE(disks[i]["name"].is_null());
        }
    }
}

TEST(HardwareDetect, SystemDiskNumberIsTheTrimmedOutput)
{
    test::FakePlatform fake;
    fake.on_powershell("Get-Partition",
        "\xEF\xBB\xBF"
        "0\r\n");
    EXPECT_EQ(hardware::powershell_sysdisk(), "0");
    fake.windows = false;
    EXPECT_EQ(hardware::powershell_sysdisk(), "");
}

// ---- main_gpu and vendor ---------------------------------------------------------------

TEST(MainGpu, HighestRatingFirstAmongEqualsOrThePlaceholder)
{
    const ordered_json placeholder = { { "name", "Не определена" }, { "vram_gb", 0 } };
    struct Case {
        const char* gpus;
        ordered_json expected;
    };
    const Case cases[] = {
        { R"([{"name":"Intel(R) UHD Graphics 770","vram_gb":2.0,"driver":"1"},{"name":"NVIDIA GeForce RTX 3060","vram_gb":8.0,"driver":"2"}])",
            parsed(R"({"name":"NVIDIA GeForce RTX 3060","vram_gb":8.0,"driver":"2"})") },
        // Not in the table (40) beats integrated graphics rated lower.
        { R"([{"name":"Intel(R) UHD Graphics 630","vram_gb":1.0,"driver":null},{"name":"Matrox G200eR2","vram_gb":0.0,"driver":null}])",
            parsed(R"({"name":"Matrox G200eR2","vram_gb":0.0,"driver":null})") },
        // RX 470 is rated 40 too: the first of the two wins either way round.
        { R"([{"name":"Matrox G200eR2","vram_gb":0.0,"driver":"a"},{"name":"AMD Radeon RX 470","vram_gb":4.0,"driver":"b"}])",
            parsed(R"({"name":"Matrox G200eR2","vram_gb":0.0,"driver":"a"})") },
        { R"([{"name":"AMD Radeon RX 470","vram_gb":4.0,"driver":"b"},{"name":"Matrox G200eR2","vram_gb":0.0,"driver":"a"}])",
            parsed(R"({"name":"AMD Radeon RX 470","vram_gb":4.0,"driver":"b"})") },
        { "[]", placeholder },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gpus);
        hardware::HardwareInfo info;
        for (const auto& g : ordered_json::parse(c.gpus)) {
            std::optional<std::string> driver;
            if (g["driver"].is_string())
                driver = g["driver"].get<std::string>();
            info.gpus.push_back({ g["name"].get<std::string>(), g["vram_gb"].get<double>(), driver });
        }
        auto gpu = server::adapter_json(games_db::main_gpu(info));
        EXPECT_EQ(gpu, c.expected);
        EXPECT_EQ(gpu.dump(), c.expected.dump());
    }
}

TEST(MainGpu, OnlyABasicAdapterGivesThePlaceholder)
{
    test::FakePlatform fake;
    fake.on_powershell(
        "Win32_VideoController", R"({"Name":"Microsoft Basic Display Adapter","AdapterRAM":0,"DriverVersion":"10.0.22621.1"})");
    auto info = hardware::detect();
    EXPECT_TRUE(info.gpus.empty());
    EXPECT_EQ(server::adapter_json(games_db::main_gpu(info)).dump(), R"({"name":"Не определена","vram_gb":0})");
}

TEST(GpuVendor, ByTheFirstPatternThatOccurs)
{
    const std::pair<const char*, const char*> cases[] = {
        { "AMD Radeon RX 6600", "amd" },
        { "Intel(R) Arc(TM) A770 Graphics", "intel" },
        { "NVIDIA GeForce RTX 4060", "nvidia" },
        { "", "" },
        { "Quadro P2000", "nvidia" },
        { "ATI Radeon HD 5450", "amd" },
        { "Intel(R) UHD Graphics 770", "intel" },
        { "Intel(R) Iris(R) Xe Graphics", "intel" },
        // "ati " needs its blank: "Corporation" alone does not make an AMD card.
        { "Matrox Graphics Corporation", "" },
        { "Microsoft Basic Display Adapter", "" },
        // Made-up names with two vendors' fragments: the earlier pattern wins.
        { "Intel Iris with NVIDIA Optimus", "nvidia" },
        { "Radeon beside Intel UHD", "amd" },
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(gpu_vendor::vendor(name), expected);
    }
}

// ---- usage -----------------------------------------------------------------------------

TEST(HardwareUsage, FirstSampleReadsZeroAndLaterOnesTheShareSinceThePrevious)
{
    test::FakePlatform fake;
    fake.environment["SystemDrive"] = "D:";
    fake.memory_status = platform::MemoryStatus { 17179869184u, 6979321856u }; // 16 GiB, 6.5 GiB available
    fake.volumes["D:\\"] = platform::DiskSpace { 536870912000u, 132607426560u }; // 500 GiB, 123.5 GiB free
    hardware::UsageBaseline baseline;

    fake.times = platform::CpuTimes { 1000, 2000 };
    EXPECT_EQ(hardware::usage(baseline).dump(),
        R"({"cpu":0.0,"ram":59.4,"ram_used":9.5,"ram_total":16.0,"disk":75.3,"disk_free":124})");

    fake.times = platform::CpuTimes { 1300, 3000 };
    EXPECT_EQ(hardware::usage(baseline)["cpu"], 70.0);
    // The baseline moved on: the next share counts only the time since the second sample.
    fake.times = platform::CpuTimes { 1400, 3100 };
    EXPECT_EQ(hardware::usage(baseline)["cpu"], 0.0);
    fake.times = platform::CpuTimes { 1400, 3300 };
    EXPECT_EQ(hardware::usage(baseline)["cpu"], 100.0);
    // No time passed, or counters that went back: no load rather than a division by zero.
    EXPECT_EQ(hardware::usage(baseline)["cpu"], 0.0);
    fake.times = platform::CpuTimes { 10, 20 };
    EXPECT_EQ(hardware::usage(baseline)["cpu"], 0.0);
}

TEST(HardwareUsage, SystemDriveDefaultsToCAndIsLeftOutWhenItCannotBeMeasured)
{
    test::FakePlatform fake;
    fake.times = platform::CpuTimes { 0, 0 };
    fake.memory_status = platform::MemoryStatus { 8589934592u, 8589934592u };
    fake.volumes["C:\\"] = platform::DiskSpace { 1099511627776u, 537407782912u }; // 1024 GiB, 500.5 GiB free
    hardware::UsageBaseline baseline;
    EXPECT_EQ(
        hardware::usage(baseline).dump(), R"({"cpu":0.0,"ram":0.0,"ram_used":0.0,"ram_total":8.0,"disk":51.1,"disk_free":500})");

    fake.environment["SystemDrive"] = "E:";
    EXPECT_EQ(hardware::usage(baseline).dump(), R"({"cpu":0.0,"ram":0.0,"ram_used":0.0,"ram_total":8.0})");
    fake.volumes["E:\\"] = platform::DiskSpace { 0, 0 };
    EXPECT_FALSE(hardware::usage(baseline).contains("disk"));
}

TEST(HardwareUsage, EmptyWithoutTheFacility)
{
    test::FakePlatform fake;
    hardware::UsageBaseline baseline;
    EXPECT_EQ(hardware::usage(baseline), ordered_json::object()) << "the facility tells nothing";
    fake.memory_status = platform::MemoryStatus { 8589934592u, 4294967296u };
    EXPECT_EQ(hardware::usage(baseline), ordered_json::object()) << "no processor times";

    fake.times = platform::CpuTimes { 1, 2 };
    auto backends = platform::current();
    backends.sysinfo = nullptr;
    platform::install(backends);
    EXPECT_EQ(hardware::usage(baseline), ordered_json::object());
}

TEST(HardwareUsage, TheHostBackendGivesLinuxFigures)
{
    // The real posix backend: processor and memory from /proc, no "C:\" to measure.
    hardware::UsageBaseline baseline;
    auto first = hardware::usage(baseline);
    auto second = hardware::usage(baseline);
    for (const auto& sample : { first, second }) {
        ASSERT_TRUE(sample.contains("ram_total")) << sample.dump();
        EXPECT_GT(sample["ram_total"].get<double>(), 0.0);
        EXPECT_GE(sample["cpu"].get<double>(), 0.0);
        EXPECT_LE(sample["cpu"].get<double>(), 100.0);
        EXPECT_GT(sample["ram"].get<double>(), 0.0);
        EXPECT_FALSE(sample.contains("disk"));
    }
    platform::DiskSpace root = platform::system_backends().sysinfo->disk_space("/").value();
    EXPECT_GT(root.total, 0u);
    EXPECT_LE(root.free, root.total);
}
