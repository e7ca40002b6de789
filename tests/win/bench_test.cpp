// The benchmarks on the Windows build: the quick run with its all-core workers started as
// children of Vorlix.exe, the disk test's file, and the NVIDIA sensors through a stub
// nvidia-smi in each place the program looks.
#include "core/bench/bench.h"
#include "platform/platform.h"
#include "win_support.h"

#include <tlhelp32.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

std::string vorlix_exe()
{
    return windows_path(env("VORLIX_WIN_BUILD") + "/Vorlix.exe");
}

// Our running children named Vorlix.exe.
int vorlix_children()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32W e {};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
        if (e.th32ParentProcessID == GetCurrentProcessId() && lstrcmpiW(e.szExeFile, L"Vorlix.exe") == 0)
            ++n;
    CloseHandle(snap);
    return n;
}

} // namespace

TEST(WinBench, QuickRunWithWorkerChildrenOfTheProgram)
{
    TempDir dir;
    bench::Hooks h = bench::system_hooks();
    h.processors = [] { return 3u; };
    h.all_cores = [](unsigned n, double seconds) { return bench::all_core_run(vorlix_exe(), n, seconds); };
    h.disk = [&dir](const std::function<void(double)>& p) { return bench::test_disk(p, dir.str()); };
    bench::Bench b(h);
    ASSERT_TRUE(b.start_quick());
    std::atomic<int> most { 0 };
    while (b.state()->state == bench::Stage::Running) {
        most = std::max(most.load(), vorlix_children());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    b.wait();
    auto s = b.state();
    ASSERT_EQ(s->state, bench::Stage::NeedGpu) << s->error;
    EXPECT_EQ(most, 3) << "one worker child per processor, all at once";
    EXPECT_EQ(vorlix_children(), 0) << "the workers ended with their phase";
    EXPECT_EQ(s->result->cores, 3);
    EXPECT_GT(*s->result->cpu_single, 0);
    EXPECT_GT(*s->result->cpu_multi, 0);
    EXPECT_GT(*s->result->ram, 0);
    EXPECT_GT(*s->result->disk, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bench.tmp")));
}

TEST(WinBench, DiskTestRemovesItsFileAlsoAfterAFailure)
{
    TempDir dir;
    std::vector<double> seen;
    auto ok = bench::test_disk([&](double f) { seen.push_back(f); }, dir.str());
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_GT(ok->first, 0);
    EXPECT_GT(ok->second, 0);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_GE(seen.back(), 0.5);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bench.tmp")));

    bool thrown = false;
    try {
        (void)bench::test_disk([&](double f) {
            if (f >= 0.0 && std::filesystem::exists(dir.file("bench.tmp")))
                throw std::runtime_error("stop");
        }, dir.str());
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bench.tmp")));
}

TEST(WinBench, SensorsThroughNvidiaSmiInEachPlace)
{
    Stubs stubs;
    stubs.rules("nvidia-smi", json::array({ { { "match", "--query-gpu" }, { "stdout", "64, 97, 180.25, 1860, [N/A]\r\n" } } }));
    TempDir windir;
    std::string old_windir = env("WINDIR");
    std::string stub = stub_bin() + "\\nvidia-smi.exe";
    std::string in_system32 = windir.file("System32\\nvidia-smi.exe");
    std::string nvsmi_dir = "C:\\Program Files\\NVIDIA Corporation\\NVSMI";
    std::string in_program_files = nvsmi_dir + "\\nvidia-smi.exe";
    std::filesystem::create_directories(windir.file("System32"));
    std::filesystem::create_directories(nvsmi_dir);
    ASSERT_TRUE(CopyFileW(wide(stub).c_str(), wide(in_system32).c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(wide(stub).c_str(), wide(in_program_files).c_str(), FALSE));
    set_env("WINDIR", windir.str());

    EXPECT_EQ(bench::_nvsmi(), in_system32);
    auto r = bench::gpu_sensors();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->temp, 64.0);
    EXPECT_EQ(r->util, 97.0);
    EXPECT_EQ(r->power, 180.25);
    EXPECT_EQ(r->clock, 1860.0);
    EXPECT_EQ(r->fan, std::nullopt);
    EXPECT_EQ(stubs.lines("nvidia-smi").at(0),
        "nvidia-smi --query-gpu=temperature.gpu,utilization.gpu,power.draw,clocks.gr,fan.speed --format=csv,noheader,nounits");

    std::filesystem::remove(in_system32);
    EXPECT_EQ(bench::_nvsmi(), in_program_files);
    std::filesystem::remove_all("C:\\Program Files\\NVIDIA Corporation");
    auto on_path = bench::_nvsmi();
    ASSERT_TRUE(on_path);
    EXPECT_NE(on_path->find("nvidia-smi"), std::string::npos);
    EXPECT_TRUE(bench::gpu_sensors()) << "the copy on the search path answers too";

    stubs.rules("nvidia-smi", json::array({ { { "match", "--query-gpu" }, { "stdout", "1, 2, 3\r\n" } } }));
    EXPECT_FALSE(bench::gpu_sensors()) << "three fields are no reading";
    stubs.rules("nvidia-smi", json::array({ { { "match", "--query-gpu" }, { "exit", 9 } } }));
    EXPECT_FALSE(bench::gpu_sensors());
    set_env("WINDIR", old_windir);
}
