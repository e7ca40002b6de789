// Steam game discovery on a generated installation: a root and three more libraries with
// 2,000 manifests shaped like Steam's, in a temporary folder. Measures the discovery
// (libraryfolders.vdf, then every manifest into a sorted GameEntry list) against the floor
// of only reading the same files (the same listing, then open, read to the end and close each
// file, with nothing made of the bytes), the processor time of each in user and in system mode,
// and the heap the discovery needs at its peak.
//   vorlix_bench_steam [--manifests N] [--libraries L] [--rounds R]
// The files are in the page cache after generation, so these are warm-cache figures.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/games/steam.h"
#include "core/base/walker.h"

namespace fs = std::filesystem;
using namespace vorlix;

// ---- heap accounting: every allocation carries its size in a header.

namespace {

// Plain counters: the bench runs on one thread, and the locked instructions of atomic ones
// would cost the discovery (which allocates) more of its time than the floor (which hardly
// does).
std::size_t g_heap_now = 0;
std::size_t g_heap_peak = 0;
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* counted_alloc(std::size_t n)
{
    auto* p = static_cast<unsigned char*>(std::malloc(n + HEADER));
    if (!p)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(p) = n;
    g_heap_now += n;
    g_heap_peak = std::max(g_heap_peak, g_heap_now);
    return p + HEADER;
}

void counted_free(void* q) noexcept
{
    if (!q)
        return;
    auto* p = static_cast<unsigned char*>(q) - HEADER;
    g_heap_now -= *reinterpret_cast<std::size_t*>(p);
    std::free(p);
}

} // namespace

void* operator new(std::size_t n)
{
    return counted_alloc(n);
}
void* operator new[](std::size_t n)
{
    return counted_alloc(n);
}
void operator delete(void* p) noexcept
{
    counted_free(p);
}
void operator delete[](void* p) noexcept
{
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    counted_free(p);
}

namespace {

struct Options {
    int manifests = 2000;
    int libraries = 4;
    int rounds = 20;
};

void write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The floor's read: the least any reader does to have a file's bytes (open, read to the end,
// close), into one buffer kept from file to file, without a stream's own buffer.
std::size_t read_plain(const fs::path& p, std::vector<char>& buffer)
{
    std::filebuf in;
    in.pubsetbuf(nullptr, 0);
    if (!in.open(p, std::ios::in | std::ios::binary))
        return 0;
    std::size_t have = 0;
    for (;;) {
        auto want = static_cast<std::streamsize>(buffer.size() - have);
        auto got = in.sgetn(buffer.data() + have, want);
        have += static_cast<std::size_t>(std::max<std::streamsize>(got, 0));
        if (got < want)
            return have;
        buffer.resize(buffer.size() * 2);
    }
}

// A manifest of the size and shape Steam writes (about 1 KB).
std::string manifest(long long appid, const std::string& name, long long size)
{
    std::string id = std::to_string(appid);
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"Universe\"\t\t\"1\"\n"
        + "\t\"LauncherPath\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\\\\steam.exe\"\n\t\"name\"\t\t\"" + name
        + "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + name + "\"\n\t\"LastUpdated\"\t\t\"1718000000\"\n"
        + "\t\"LastPlayed\"\t\t\"1719000000\"\n\t\"SizeOnDisk\"\t\t\"" + std::to_string(size) + "\"\n"
        + "\t\"StagingSize\"\t\t\"0\"\n\t\"buildid\"\t\t\"14800000\"\n\t\"LastOwner\"\t\t\"76561198000000000\"\n"
        + "\t\"UpdateResult\"\t\t\"0\"\n\t\"BytesToDownload\"\t\t\"0\"\n\t\"BytesDownloaded\"\t\t\"0\"\n"
        + "\t\"BytesToStage\"\t\t\"0\"\n\t\"BytesStaged\"\t\t\"0\"\n\t\"TargetBuildID\"\t\t\"0\"\n"
        + "\t\"AutoUpdateBehavior\"\t\t\"0\"\n\t\"AllowOtherDownloadsWhileRunning\"\t\t\"0\"\n"
        + "\t\"ScheduledAutoUpdate\"\t\t\"0\"\n\t\"InstalledDepots\"\n\t{\n\t\t\"" + std::to_string(appid + 1)
        + "\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"1537406131154409823\"\n\t\t\t\"size\"\t\t\"" + std::to_string(size)
        + "\"\n\t\t}\n\t}\n\t\"SharedDepots\"\n\t{\n\t\t\"228988\"\t\t\"228980\"\n\t}\n\t\"UserConfig\"\n\t{\n"
        + "\t\t\"language\"\t\t\"english\"\n\t}\n\t\"MountedConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n";
}

// The root's libraryfolders.vdf lists every library; each library gets an equal share of
// the manifests, with a few duplicate appids and a few apps that are skipped.
std::vector<std::string> generate(const fs::path& base, const Options& o)
{
    std::mt19937_64 rng(42);
    std::vector<std::string> libs;
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (int l = 0; l < o.libraries; ++l) {
        fs::path lib = l == 0 ? base / "Steam" : base / ("Library" + std::to_string(l));
        libs.push_back(lib.string());
        vdf += "\t\"" + std::to_string(l) + "\"\n\t{\n\t\t\"path\"\t\t\"" + lib.string()
            + "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";
    }
    write(base / "Steam" / "steamapps" / "libraryfolders.vdf", vdf + "}\n");
    for (int i = 0; i < o.manifests; ++i) {
        long long appid = 100000 + i;
        if (i % 50 == 49)
            appid = 100000 + i - 1; // the same game in the next library
        std::string name = "Game " + std::to_string(rng() % 100000) + (i % 97 == 0 ? " Dedicated Server" : "");
        long long size = static_cast<long long>(rng() % 150000000000ull);
        write(fs::path(libs[static_cast<size_t>(i % o.libraries)]) / "steamapps"
                / ("appmanifest_" + std::to_string(appid) + ".acf"),
            manifest(appid, name, size));
    }
    return libs;
}

// The processor time the process has had so far, in user and in system mode (ms). The floor's
// time is nearly all the kernel's opening and reading, which the discovery asks for in the same
// calls; what it does with the bytes shows as user time (and a little more system time, for
// the caches its own work leaves colder).
struct Cpu {
    double user = 0, system = 0;
};

Cpu cpu_now()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return { ms(u.ru_utime), ms(u.ru_stime) };
}

void add_since(Cpu& total, const Cpu& before)
{
    Cpu now = cpu_now();
    total.user += now.user - before.user;
    total.system += now.system - before.system;
}

double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        int v = std::atoi(argv[i + 1]);
        if (a == "--manifests")
            o.manifests = v;
        else if (a == "--libraries")
            o.libraries = v;
        else if (a == "--rounds")
            o.rounds = v;
    }
    if (o.manifests < 1 || o.libraries < 1 || o.rounds < 1) {
        std::fprintf(stderr, "usage: %s [--manifests N] [--libraries L] [--rounds R]\n", argv[0]);
        return 2;
    }

    std::random_device rd;
    fs::path base = fs::temp_directory_path() / ("vorlix-bench-steam-" + std::to_string(rd()));
    auto libs = generate(base, o);
    const fs::path vdf = base / "Steam" / "steamapps" / "libraryfolders.vdf";

    // Discovery with explicit library folders: the registry and the drive scan exist only
    // on Windows, so the library list comes from the vdf's "path" values as generated.
    std::vector<double> discovery, floor;
    std::vector<char> buffer(64 * 1024);
    std::size_t games = 0, heap_peak = 0;
    Cpu discovery_cpu, floor_cpu;
    auto discover = [&] {
        std::size_t before = g_heap_now;
        g_heap_peak = before;
        Cpu c0 = cpu_now();
        auto t0 = std::chrono::steady_clock::now();
        auto listed = steam::_library_paths(walker::read_text(vdf).value_or(""));
        auto found = steam::installed_games_in(libs);
        discovery.push_back(ms_since(t0));
        add_since(discovery_cpu, c0);
        heap_peak = std::max(heap_peak, g_heap_peak - before);
        games = found.size();
        return listed.size() == libs.size();
    };
    auto read_all = [&] {
        Cpu c0 = cpu_now();
        auto t0 = std::chrono::steady_clock::now();
        std::size_t bytes = 0;
        for (const auto& lib : libs)
            for (const auto& e : fs::directory_iterator(fs::path(lib) / "steamapps"))
                bytes += read_plain(e.path(), buffer);
        floor.push_back(ms_since(t0));
        add_since(floor_cpu, c0);
        return bytes > 0;
    };
    // Either goes first every other round, so neither always finds the caches as the other
    // left them.
    for (int r = 0; r < o.rounds; ++r) {
        bool ok = r % 2 ? read_all() && discover() : discover() && read_all();
        if (!ok) {
            std::fprintf(stderr, "libraryfolders.vdf did not list the %zu libraries, or nothing was read\n", libs.size());
            return 1;
        }
    }
    std::error_code ec;
    fs::remove_all(base, ec);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    double per = o.manifests / 1000.0;
    double d = median(discovery), f = median(floor);
    std::printf("steam discovery: %d manifests in %d libraries, %zu games listed, %d rounds\n", o.manifests, o.libraries, games,
        o.rounds);
    std::printf("  discovery         median %8.2f ms  min %8.2f ms  (%.2f ms per 1000 manifests)\n", d,
        *std::min_element(discovery.begin(), discovery.end()), d / per);
    std::printf("  read-only floor   median %8.2f ms  (discovery / floor: %.2fx)\n", f, d / f);
    // The kernel samples which mode a tick fell in, so the split is only good over many rounds.
    std::printf("  processor time per round (user + system): discovery %.2f + %.2f ms, floor %.2f + %.2f ms\n",
        discovery_cpu.user / o.rounds, discovery_cpu.system / o.rounds, floor_cpu.user / o.rounds, floor_cpu.system / o.rounds);
    std::printf("  peak heap during discovery %.2f MiB (%.2f MiB per 1000 manifests); process max RSS %.1f MiB\n",
        static_cast<double>(heap_peak) / 1048576.0, static_cast<double>(heap_peak) / 1048576.0 / per,
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
