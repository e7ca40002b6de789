// The benchmark's measurements against plain loops over the same libraries, in one run:
//   cpu_work's zlib and SHA-256 speeds / a C loop of compress2 (level 6) and libcrypto's
//   SHA256 on the same payload; test_ram / the best of 12 memcpy of 256 MiB; the disk read
//   of test_disk / fio --direct=1 reading a file of the same size on the same file system.
//   vorlix_bench_measure [--seconds S] [--dir FOLDER]     (FOLDER: default the current one)
// Ratios near 1 mean the benchmark measures what the system gives any program; the points
// are compared with a reference PC, so its overhead would be counted against the user.
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bench/bench.h"
#include "platform/platform.h"

using namespace vorlix;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::pair<double, double> plain_cpu(double seconds)
{
    const std::string& payload = bench::_payload();
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(payload.size())));
    long passes = 0;
    auto start = Clock::now();
    while (since(start) < seconds / 2) {
        uLongf size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()), 6);
        ++passes;
    }
    double z = passes * 1e6 / since(start) / 1e6;
    std::string block;
    for (int i = 0; i < 8; ++i)
        block += payload;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    passes = 0;
    start = Clock::now();
    while (since(start) < seconds / 2) {
        SHA256(reinterpret_cast<const unsigned char*>(block.data()), block.size(), digest);
        ++passes;
    }
    return { z, passes * 8e6 / since(start) / 1e6 };
}

double plain_ram()
{
    constexpr std::size_t SIZE = 256u << 20;
    std::vector<char> a(SIZE, 1), b(SIZE, 0);
    double best = 0;
    for (int i = 0; i < 12; ++i) {
        auto start = Clock::now();
        std::memcpy(b.data(), a.data(), SIZE);
        best = std::max(best, 2.0 * SIZE / since(start) / 1e9);
    }
    return best;
}

// fio's sequential read of a file of `size` bytes with the cache bypassed, in MB/s.
double fio_read(const std::string& dir, std::uint64_t size)
{
    std::string file = dir + "/fio_bench.tmp";
    std::string cmd = "fio --name=read --filename='" + file + "' --rw=read --bs=8M --size=" + std::to_string(size)
        + " --direct=1 --ioengine=psync --output-format=json 2>/dev/null";
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        pclose(p);
    }
    std::filesystem::remove(file);
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.contains("jobs"))
        return 0;
    return j["jobs"][0]["read"]["bw_bytes"].get<double>() / 1e6;
}

void row(const char* what, double ours, double plain, const char* unit)
{
    std::printf("%-28s %10.1f %10.1f %s   ratio %.3f\n", what, ours, plain, unit, plain > 0 ? ours / plain : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 6;
    std::string dir = std::filesystem::current_path().string();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--dir") == 0)
            dir = argv[++i];
    }
    std::printf("%-28s %10s %10s\n", "", "benchmark", "plain");
    auto [z, sh] = bench::cpu_work(seconds);
    auto [pz, psh] = plain_cpu(seconds);
    row("zlib level 6, one core", z, pz, "MB/s");
    row("SHA-256, one core", sh, psh, "MB/s");
    row("memory (test_ram / memcpy)", bench::test_ram(), plain_ram(), "GB/s");
    auto disk = bench::test_disk({}, dir);
    if (!disk) {
        std::printf("disk test failed: %s\n", disk.error().message.c_str());
        return 1;
    }
    std::optional<std::uint64_t> free_bytes;
    if (auto space = platform::sysinfo().disk_space(dir))
        free_bytes = space->free;
    std::uint64_t size = bench::disk_test_size(free_bytes);
    row("disk read (test_disk / fio)", disk->second, fio_read(dir, size), "MB/s");
    std::printf("disk write (test_disk)       %10.1f MB/s\n", disk->first);
    return 0;
}
