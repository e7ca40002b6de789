// The disk analyser and the junk measurement on generated trees, each against `du -sb` of
// the same tree in the same run:
//   - a drive-like tree of --files files (default 200,000) in nested folders, sized as sparse
//     files so the tree costs no disk space; the scan's time against du's, the totals
//     compared, and the peak resident memory of each;
//   - a temporary folder of --temp files (default 100,000), two days old, measured as the
//     temp_user category, against du of the same folder.
// Warm cache: the trees were just written, so these are figures of the walking itself.
//   vorlix_bench_cleaner [--files N] [--temp N]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/cleaner/cleaner.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;
using namespace vorlix;
using Clock = std::chrono::steady_clock;

namespace {

long max_rss_kib(int who)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_maxrss;
}

// du -sb of `dir`: (seconds, bytes, its peak resident memory in KiB).
struct DuRun {
    double seconds = 0;
    unsigned long long bytes = 0;
    long rss_kib = 0;
};
DuRun du(const fs::path& dir)
{
    DuRun r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execlp("du", "du", "-sb", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage u {};
    wait4(pid, &status, 0, &u);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.bytes = std::strtoull(out.c_str(), nullptr, 10);
    r.rss_kib = u.ru_maxrss;
    return r;
}

void sparse(const fs::path& p, std::uintmax_t bytes)
{
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f)
        std::fclose(f);
    fs::resize_file(p, bytes);
}

// du -sb counts each folder's own apparent size too; the scan counts files only.
unsigned long long folder_bytes(const fs::path& dir)
{
    auto own = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0ULL;
    };
    unsigned long long total = own(dir);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            total += own(it->path());
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    long files = 200000, temp_files = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--files")
            files = std::atol(argv[i + 1]);
        else if (a == "--temp")
            temp_files = std::atol(argv[i + 1]);
    }
    fs::path base = fs::temp_directory_path() / ("vorlix-bench-cleaner-" + std::to_string(getpid()));
    fs::path drive = base / "drive";
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uintmax_t> size(0, 4 * 1048576);
    long made = 0;
    for (int a = 0; made < files; ++a)
        for (int b = 0; b < 20 && made < files; ++b) {
            fs::path dir = drive / ("d" + std::to_string(a)) / ("s" + std::to_string(b));
            fs::create_directories(dir);
            for (int c = 0; c < 100 && made < files; ++c, ++made)
                sparse(dir / ("f" + std::to_string(c) + ".bin"), size(rng));
        }

    long rss_before = max_rss_kib(RUSAGE_SELF);
    cleaner::DiskScan disk;
    auto start = Clock::now();
    disk.start(utf8::from_path(drive));
    disk.wait();
    double scan_s = std::chrono::duration<double>(Clock::now() - start).count();
    long rss_after = max_rss_kib(RUSAGE_SELF);
    auto root = disk.node("");
    DuRun peer = du(drive);
    unsigned long long du_files_only = peer.bytes - folder_bytes(drive);
    std::printf("disk scan: %ld files in %.3f s (du -sb %.3f s, ratio %.2f); total %llu bytes, du's files %llu (%s)\n",
        files, scan_s, peer.seconds, peer.seconds > 0 ? scan_s / peer.seconds : 0.0,
        static_cast<unsigned long long>(root.size), du_files_only, root.size == du_files_only ? "equal" : "DIFFERENT");
    std::printf("disk scan: peak resident %ld KiB (grew %ld KiB during the scan); du -sb peak %ld KiB\n", rss_after,
        rss_after - rss_before, peer.rss_kib);

    fs::path temp = base / "home" / "AppData" / "Local" / "Temp";
    fs::create_directories(temp);
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (long i = 0; i < temp_files; ++i) {
        fs::path dir = temp / ("t" + std::to_string(i / 1000));
        if (i % 1000 == 0)
            fs::create_directories(dir);
        fs::path f = dir / ("x" + std::to_string(i) + ".tmp");
        sparse(f, static_cast<std::uintmax_t>(i % 5000));
        fs::last_write_time(f, old);
    }
    setenv("TEMP", temp.c_str(), 1);
    start = Clock::now();
    auto amount = cleaner::measure(*cleaner::CAT_BY_ID("temp_user"));
    double measure_s = std::chrono::duration<double>(Clock::now() - start).count();
    DuRun temp_peer = du(temp);
    std::printf("junk measure: %llu files, %llu bytes in %.3f s (du -sb %.3f s, ratio %.2f)\n",
        static_cast<unsigned long long>(amount.count), static_cast<unsigned long long>(amount.bytes), measure_s,
        temp_peer.seconds, temp_peer.seconds > 0 ? measure_s / temp_peer.seconds : 0.0);

    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
