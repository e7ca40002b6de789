// Hardware detection of the Windows build: the real registry and process backends against
// the stub powershell answering from the fixtures in fixtures/hardware/, and the usage
// sample from the real system calls.
// processes.h before <windows.h>: it declares a constant that windows.h defines as a macro.
#include "core/games/db.h"
#include "core/hardware/hardware.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "server/hardware/json.h"
#include "win_support.h"

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

// The registry class of display adapters, where each adapter has a numbered subkey with its
// DriverDesc and memory size.
const std::string CLASS_KEY = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";
// Wine's own display adapter is subkey 0000.
const std::string FIXTURE_SUBKEY = CLASS_KEY + "\\0001";

// fixtures/hardware/<name> as a Windows path. The build passes absolute source paths
// (Z: is the Unix root); a ccache base_dir makes them relative to the build folder.
std::string fixture(const std::string& name)
{
    // For /src/tests/win/hardware_test.cpp and the name "a" the result is
    // Z:\src\tests\win\fixtures\hardware\a. The prefix Z: fits only a path that starts at the Unix
    // root, which is why a relative one is completed first.
    std::string source = __FILE__;
    if (source.empty() || source[0] != '/')
        source = env("VORLIX_WIN_BUILD") + "/" + source;
    std::string path = "Z:" + source.substr(0, source.find_last_of("/\\")) + "/fixtures/hardware/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// GoogleTest builds a new object for each test, so stub rules and recorded calls start afresh. The
// registry subkey is shared by the whole prefix and has to be removed by hand.
class WinHardware : public ::testing::Test {
protected:
    // Runs after a failed assertion too. For tests that never made the subkey the call just
    // returns an error, which is ignored.
    void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, wide(FIXTURE_SUBKEY).c_str()); }

    // The stub answers as the fixture's powershell.json says.
    void use_fixture(const std::string& name)
    {
        std::string rules = read_file(fixture(name) + "\\powershell.json");
        // An unreadable fixture stops here with its path, instead of showing up later as odd
        // hardware.
        ASSERT_FALSE(rules.empty()) << fixture(name);
        write_file(stubs.file("powershell.json"), rules);
    }

    // The same import an end-to-end run does, with Wine's own reg.exe.
    void import_class_key(const std::string& name)
    {
        auto r = system::run("reg import \"" + fixture(name) + "\\gpu_class.reg\"");
        ASSERT_EQ(r.code, 0) << r.output;
    }

    // Goes past system::reg_write so that a test can store any type with any bytes. The length is
    // in bytes, and the 64-bit view is named outright so that it does not depend on how the test
    // is built.
    void set_raw(const std::string& value, DWORD type, const void* data, DWORD length)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(FIXTURE_SUBKEY).c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                      nullptr, &key, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, wide(value).c_str(), 0, type, static_cast<const BYTE*>(data), length), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // The script text of each recorded call in the order they were made; a call without one gives
    // an empty string, so the positions still match.
    std::vector<std::string> scripts() const
    {
        std::vector<std::string> out;
        for (const auto& c : stubs.calls())
            out.push_back(c.value("script", ""));
        return out;
    }

    Stubs stubs;
};

} // namespace

TEST_F(WinHardware, RtxPcWithIntelGraphicsTakesVideoMemoryFromTheClassKey)
{
    use_fixture("a");
    import_class_key("a");
    EXPECT_EQ(system::reg_read(system::HKLM, FIXTURE_SUBKEY, "HardwareInformation.qwMemorySize"),
        (system::RegValue { true, std::uint64_t { 8589934592u }, system::RegType::Qword }));

    auto detected = hardware::detect();
    auto info = server::hardware_json(detected);

    // hardware.json is also what an end-to-end run against this fixture expects.
    EXPECT_EQ(info, json::parse(read_file(fixture("a") + "\\hardware.json")));
    EXPECT_EQ(info["gpus"][1]["vram_gb"], 8.0) << "AdapterRAM alone says 4.0";
    EXPECT_EQ(games_db::main_gpu(detected).name, "NVIDIA GeForce RTX 3060");

    const char* order[] = { "Win32_Processor", "Win32_VideoController", "Win32_PhysicalMemory", "Get-Partition",
        "Get-PhysicalDisk", "Win32_OperatingSystem" };
    auto seen = scripts();
    ASSERT_EQ(seen.size(), std::size(order));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NE(seen[i].find(order[i]), std::string::npos) << seen[i];
}

TEST_F(WinHardware, ClassKeyValuesThatDoNotCountLeaveTheCappedValue)
{
    use_fixture("a");
    // The cases below keep pointers to this variable, so it has to live as long as they do.
    const std::uint64_t eight_gib = 8589934592u;
    struct Case {
        const char* what;
        std::wstring desc;
        DWORD type;
        const void* data;
        DWORD length;
        double expected;
    };
    // The same eight bytes are stored each time. Only the first case has both the exact adapter
    // name and the QWORD type; a trailing space or REG_BINARY must leave the 4.0 that AdapterRAM
    // gives.
    const Case cases[] = {
        { "exact name, QWORD", L"NVIDIA GeForce RTX 3060", REG_QWORD, &eight_gib, 8, 8.0 },
        { "one character more in DriverDesc", L"NVIDIA GeForce RTX 3060 ", REG_QWORD, &eight_gib, 8, 4.0 },
        { "a byte string of the same size", L"NVIDIA GeForce RTX 3060", REG_BINARY, &eight_gib, 8, 4.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The size counts the closing null and is in bytes: the 23 characters of the plain name
        // make (23 + 1) × 2 = 48.
        set_raw("DriverDesc", REG_SZ, c.desc.c_str(), static_cast<DWORD>((c.desc.size() + 1) * sizeof(wchar_t)));
        // Both values are overwritten in the same subkey, so nothing is left from the case before.
        set_raw("HardwareInformation.qwMemorySize", c.type, c.data, c.length);
        // at() throws when the second adapter is missing, which fails the test instead of reading
        // past the end.
        EXPECT_EQ(hardware::detect().gpus.at(1).vram_gb, c.expected);
    }
}

TEST_F(WinHardware, OnlyTheBasicDisplayAdapter)
{
    use_fixture("b");
    auto info = hardware::detect();
    EXPECT_TRUE(info.gpus.empty());
    EXPECT_EQ(server::adapter_json(games_db::main_gpu(info)).dump(), R"({"name":"Не определена","vram_gb":0})");
}

TEST_F(WinHardware, FailingPowerShellLeavesEveryPartEmpty)
{
    use_fixture("c");
    // Each part keeps its empty form, so a reader of the JSON finds the same keys as after a good
    // run.
    EXPECT_EQ(server::hardware_json(hardware::detect()).dump(), R"({"cpu":{},"gpus":[],"ram":{"total_gb":0,"sticks":0,"speed":0},"disks":[],"os":{}})");
    // All six queries were sent, so one that fails does not stop the ones after it.
    EXPECT_EQ(stubs.calls().size(), 6u);
}

TEST_F(WinHardware, DiskKindsByNameOrNumber)
{
    struct Case {
        json disk;
        const char* type;
        bool system;
    };
    // MediaType and BusType may come as names or numbers: 4 with 17 must give the same as SSD with
    // NVMe. A medium that is neither SSD nor HDD gives the general word. The DeviceId "20" would
    // pass for the system disk 2 if only the beginning were compared, and a disk without the field
    // is no system disk.
    const Case cases[] = {
        { { { "MediaType", "SSD" }, { "BusType", "NVMe" }, { "DeviceId", "2" } }, "NVMe SSD", true },
        { { { "MediaType", 4 }, { "BusType", 17 }, { "DeviceId", "0" } }, "NVMe SSD", false },
        { { { "MediaType", "SSD" }, { "BusType", "SATA" }, { "DeviceId", "1" } }, "SSD", false },
        { { { "MediaType", 4 }, { "BusType", 11 } }, "SSD", false },
        { { { "MediaType", "HDD" }, { "BusType", "SATA" } }, "HDD", false },
        { { { "MediaType", 3 }, { "BusType", 7 } }, "HDD", false },
        { { { "MediaType", 0 }, { "BusType", 11 } }, "Диск", false },
        { { { "MediaType", "Unspecified" }, { "BusType", "USB" }, { "DeviceId", "20" } }, "Диск", false },
    };
    json disks = json::array();
    for (const auto& c : cases)
        disks.push_back(c.disk);
    // The partition query answers with disk number 2, and its line end must not spoil the
    // comparison with DeviceId. The other queries get no rule.
    stubs.rules("powershell",
        json::array({ { { "match", "Get-Partition -DriveLetter" }, { "stdout", "2\r\n" } },
            { { "match", "Get-PhysicalDisk" }, { "stdout", disks.dump() + "\r\n" } } }));

    auto got = server::hardware_json(hardware::detect())["disks"];
    // The results are compared by position, so there must be as many as there are cases.
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(cases[i].disk.dump());
        EXPECT_EQ(got[i]["type"], cases[i].type);
        EXPECT_EQ(got[i]["system"], cases[i].system);
    }
}

TEST(WinHardwareUsage, AnswersFromTheSystemAtOnce)
{
    // Passed to both calls, because processor load is a difference between two readings. The first
    // call has nothing to compare with and must say 0.
    hardware::UsageBaseline baseline;
    auto first = hardware::usage(baseline);
    auto second = hardware::usage(baseline);
    EXPECT_EQ(first["cpu"], 0.0);
    for (const auto& sample : { first, second }) {
        SCOPED_TRACE(sample.dump());
        // Checked before the reads below: the samples are const, and operator[] on a const json
        // must not be used with a missing key.
        ASSERT_TRUE(sample.contains("ram_total") && sample.contains("disk_free"));
        EXPECT_GE(sample["cpu"].get<double>(), 0.0);
        EXPECT_LE(sample["cpu"].get<double>(), 100.0);
        EXPECT_GT(sample["ram_total"].get<double>(), 0.0);
        EXPECT_LE(sample["ram_used"].get<double>(), sample["ram_total"].get<double>());
        EXPECT_TRUE(sample["disk_free"].is_number_integer());
        EXPECT_GE(sample["disk"].get<double>(), 0.0);
        EXPECT_LE(sample["disk"].get<double>(), 100.0);
    }

    // A system drive that does not exist drops only the two disk keys.
    DWORD mapped = GetLogicalDrives();
    char letter = 'Z';
    // Bit 0 stands for A, so Z is bit 25. The search goes down from Z to the first letter whose
    // bit is clear and gives up at D.
    while (letter > 'D' && (mapped & (1u << (letter - 'A'))))
        --letter;
    ASSERT_GT(letter, 'D') << "no free drive letter";
    std::string drive = env("SystemDrive");
    set_env("SystemDrive", std::string(1, letter) + ":");
    auto without = hardware::usage(baseline);
    // Put back before the checks, so that a failure does not leave the missing drive to later
    // tests.
    set_env("SystemDrive", drive);
    EXPECT_TRUE(without.contains("ram"));
    EXPECT_FALSE(without.contains("disk") || without.contains("disk_free")) << without.dump();
}
