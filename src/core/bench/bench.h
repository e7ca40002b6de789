// Measuring the PC: the quick benchmark (processor on one and on all cores, memory, disk,
// then the front-end's graphics figure), scored in points where 1000 is the reference PC;
// the medium benchmark, which calibrates the ratings behind every FPS estimate; and the
// stress test, which loads the PC for minutes and watches its sensors. One `Bench` holds the
// state of the runs and, apart from it, the stress record.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/published.h"
#include "core/base/jobs.h"
#include "platform/error.h"
#include "platform/process.h"

namespace vorlix::bench {

// Reference measurements that score 1000 points.
struct Reference {
    double zlib = 102.7;    // compression MB/s, one core
    double sha = 2054.0;    // SHA-256 MB/s, one core
    double ram = 37.5;      // GB/s
    double disk_w = 1350.0; // MB/s
    double disk_r = 2250.0; // MB/s
    double gpu = 2625.0;    // graphics megapixels per second
};
inline constexpr Reference REF {};
inline constexpr double MULTI_DIV = 9.16;
inline constexpr int SCALE = 2;
struct Weights {
    double gpu = 0.45, cpu_multi = 0.2, cpu_single = 0.2, ram = 0.075, disk = 0.075;
};
inline constexpr Weights WEIGHTS {};
inline constexpr double GPU_MPIX_PER_POINT = 26.257142857142856;
inline constexpr std::size_t HISTORY_MAX = 50;
inline constexpr const char* WORKER_CPU = "bench_cpu";     // <seconds> -> "<z> <sh>"
inline constexpr const char* WORKER_STRESS = "stress_cpu"; // <stop_at, seconds since 1970>

struct HwNames {
    std::string cpu;
    std::string gpu;
    double ram = 0; // GB
};

// One quick-benchmark result in points (1000 = the reference PC); absent parts were not
// measured. A medium run's partial result uses only the two processor fields.
struct BenchResult {
    std::optional<long long> cpu_single, cpu_multi, cores;
    std::optional<double> ram_gbs;
    std::optional<long long> ram, disk_w, disk_r, disk;
    std::optional<long long> scale; // absent: 1
    std::optional<std::string> renderer;
    std::optional<long long> gpu_mpix, gpu, total;
    std::optional<std::string> date;
    std::optional<HwNames> hw;
    std::optional<std::string> type;
};

enum class Stage { Idle, Running, NeedGpu, Done, Error };
// "idle", "running", "need_gpu", "done", "error".
const char* stage_name(Stage s);

struct BenchState {
    Stage state = Stage::Idle;
    std::string step;
    int progress = 0;
    std::optional<BenchResult> result;
    std::string error;
    bool medium = false; // sent as "kind": "medium"
};

struct Calibration {
    double gpu = 1, cpu = 1;
    std::string date;
    double sustain = 1;
    long long mpix720 = 0, mpix1080 = 0, mpix1440 = 0;
    std::optional<long long> cpu_single, cpu_multi;
    std::string renderer;
};

struct Display {
    long long hz = 60, w = 1920, h = 1080;
    bool operator==(const Display&) const = default;
};

struct Sensors {
    std::optional<double> temp, util, power, clock, fan;
};

struct Sample {
    long long t = 0;
    std::optional<double> cpu;
    std::optional<long long> freq;
    std::optional<Sensors> gpu;
};

struct StressRecord {
    bool ever = false; // false before the first test: only running and samples are sent
    bool running = false;
    double started = 0, stop_at = 0;
    std::vector<Sample> samples;
    bool cpu = true;
    int limit = 87;
    std::string reason;
    std::optional<double> max_temp;
    std::optional<long long> left; // while running
};

inline constexpr const char* REASON_MANUAL = "Остановлено вручную";
inline constexpr const char* REASON_DONE = "Тест завершён";

// ---- the measurements

// The test text: 1000000 bytes, the same on every PC.
const std::string& _payload();
// (compression MB/s, SHA-256 MB/s) of one core over `seconds`.
std::pair<double, double> cpu_work(double seconds);
long long _pts(double z, double sh);
double test_ram();
// (write MB/s, read MB/s) of bench.tmp in `dir`; the file is gone afterwards in every case.
Result<std::pair<double, double>> test_disk(const std::function<void(double)>& progress, const std::string& dir);
// The test file's size for the free space of its drive.
std::uint64_t disk_test_size(std::optional<std::uint64_t> free_bytes);

// ---- the scores
double round_to(double x, int decimals);
// One-core points of runs: the best compression and the best SHA speed, each on its own.
long long single_points(const std::vector<std::pair<double, double>>& runs);
// All-core points of simultaneous runs: the summed speeds, / MULTI_DIV.
long long multi_points(const std::vector<std::pair<double, double>>& runs);
long long ram_points(double gbs);
long long disk_points(double write, double read);
long long gpu_points(double mpix);
long long total_points(const BenchResult& r);
// Completes a result with the graphics figure: what finish_quick adds.
BenchResult complete(BenchResult r, double gpu_mpix, const HwNames& hw, const std::string& renderer, std::string date);
std::vector<BenchResult> with_newest(std::vector<BenchResult> history, BenchResult newest);
std::pair<double, double> calibrate(double gpu_score, double cpu_score, double mpix1080, double sustain_ratio,
    long long cpu_single, long long cpu_multi);
// display_info over the answer of its CIM query (an object or a list of them).
Display display_from(const nlohmann::ordered_json& adapters);
Display display_info();
long long cpu_pts(const BenchResult& r);
long long game_score(const BenchResult& r);
// The index in `history` of the best result of the current scale with a non-zero total.
std::optional<std::size_t> best_local(const std::vector<BenchResult>& history);

// ---- sensors
std::optional<std::string> _nvsmi();
std::optional<Sensors> gpu_sensors();

// ---- the worker children: "<exe> --vorlix-worker <job> <argument>"
// `n` one-core runs of `seconds` at once, each in a worker child of `exe`; a worker that
// fails fails the phase.
std::vector<std::pair<double, double>> all_core_run(const std::string& exe, unsigned n, double seconds);
// Runs a worker job of this unit; nullopt when `job` is none of them.
std::optional<int> run_worker(const std::vector<std::string>& args);

// How the runs reach the PC; the defaults measure it, tests put in their own.
struct Hooks {
    std::function<std::pair<double, double>(double seconds)> one_core;
    // One (z, sh) per worker process, all running at once for `seconds`.
    std::function<std::vector<std::pair<double, double>>(unsigned n, double seconds)> all_cores;
    std::function<double()> ram;
    std::function<Result<std::pair<double, double>>(const std::function<void(double)>&)> disk;
    std::function<unsigned()> processors;
    // The stress test.
    std::function<std::optional<Sensors>()> sensors;
    std::function<std::optional<double>()> cpu_load;
    std::function<std::optional<double>()> mhz;
    std::function<double()> now;
    std::function<std::unique_ptr<platform::Child>(double stop_at)> stress_worker;
    double sample_every = 2; // seconds between stress samples
};
// The disk test writes into the data folder.
Hooks system_hooks();

class Bench {
public:
    explicit Bench(Hooks hooks, jobs::Runner::Log log = {});
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Replaces the hooks that `hooks` sets, and the sampling interval (tests).
    void set_hooks(Hooks hooks);

    bool start_quick();
    bool start_medium();
    // Completes the quick run (or makes a graphics-only result); the caller saves it.
    BenchResult finish_quick(double gpu_mpix, const HwNames& hw, const std::string& renderer);
    // The medium run's graphics figures with the ratings: the calibration; state done.
    Calibration finish_medium(double mpix720, double mpix1080, double mpix1440, double sustain,
        const std::string& renderer, std::pair<double, double> scores);
    std::shared_ptr<const BenchState> state() const { return m_state.load(); }
    // Waits for the server part of a run under way.
    void wait() const { m_runner.wait(); }

    bool start_stress(double minutes, bool cpu, int limit = 87);
    void stop_stress(const std::string& reason = REASON_MANUAL);
    StressRecord stress_status() const;

private:
    void run_quick(jobs::Context& job);
    void run_medium(jobs::Context& job);
    void set(BenchState s);
    void watch(std::uint64_t test);
    void stop_test(std::uint64_t test, const std::string& reason);
    Hooks hooks() const;

    mutable std::mutex m_hooks_mutex;
    Hooks m_hooks;
    Published<const BenchState> m_state;
    std::mutex m_finish;

    mutable std::mutex m_stress_mutex;
    std::condition_variable m_stress_wake;
    StressRecord m_stress;
    std::deque<Sample> m_samples;
    std::uint64_t m_test = 0; // the test the record belongs to
    std::vector<std::unique_ptr<platform::Child>> m_workers;
    std::vector<std::thread> m_watchers;
    bool m_closing = false;

    jobs::Runner m_runner; // last: its run ends before the rest goes
};

} // namespace vorlix::bench
