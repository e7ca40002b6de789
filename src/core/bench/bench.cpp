#include "core/bench/bench.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "common/rounding.h"
#include "core/base/data_folder.h"
#include "core/hardware/nvsmi_output.h"
#include "core/base/processes.h"
#include "platform/console.h"
#include "platform/localtime.h"
#include "platform/measure.h"
#include "platform/platform.h"
#include "platform/random.h"

namespace vorlix::bench {

using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

platform::Command command(std::string program, std::vector<std::string> args)
{
    platform::Command c;
    c.program = std::move(program);
    c.args = std::move(args);
    return c;
}

constexpr std::size_t PAYLOAD_SIZE = 1000000;
constexpr std::size_t MIB = 1024 * 1024;
constexpr std::size_t DISK_BLOCK = 8 * MIB;
constexpr const char* STEP_ONE = "Процессор: одно ядро";
constexpr const char* STEP_ALL = "Процессор: все ядра";
constexpr const char* STEP_ALL_LOAD = "Процессор: все ядра под нагрузкой";
constexpr const char* STEP_GPU = "Видеокарта";

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One DEFLATE pass at level 6 into a buffer kept between passes.
void compress_once(const std::string& in, std::vector<unsigned char>& out)
{
    uLongf size = static_cast<uLongf>(out.size());
    if (::compress2(out.data(), &size, reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()), 6) != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
}

std::string random_block(std::size_t size)
{
    return platform::secure_random(size);
}

unsigned processors(const Hooks& h)
{
    unsigned n = h.processors ? h.processors() : 0;
    return n == 0 ? 4 : n;
}

} // namespace

std::vector<std::pair<double, double>> all_core_run(const std::string& exe, unsigned n, double seconds)
{
    std::vector<std::pair<double, double>> out(n, { 0.0, 0.0 });
    std::vector<std::string> errors(n);
    std::vector<std::thread> threads;
    char secs[32];
    std::snprintf(secs, sizeof secs, "%g", seconds);
    for (unsigned i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            // The time-out and, on Windows, the job object end a worker with its phase or
            // with the program.
            auto r = platform::processes().capture(command(exe, { "--vorlix-worker", WORKER_CPU, secs }),
                std::chrono::milliseconds(static_cast<long long>((seconds + 60) * 1000)));
            double z = 0, sh = 0;
            if (r.outcome != platform::Captured::Outcome::Exited || r.exit_code != 0
                || std::sscanf(r.out.c_str(), "%lf %lf", &z, &sh) != 2)
                errors[i] = r.outcome == platform::Captured::Outcome::StartFailed ? r.error : "код " + std::to_string(r.exit_code);
            out[i] = { z, sh };
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& e : errors)
        if (!e.empty())
            throw jobs::JobFailure("Не удалось запустить тест всех ядер процессора: " + e);
    return out;
}

namespace {

// The first `n` characters of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t n)
{
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        auto c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    return text.substr(0, std::min(i, text.size()));
}

template <typename T>
double value(const std::optional<T>& v)
{
    return v ? static_cast<double>(*v) : 0.0;
}

} // namespace

const char* stage_name(Stage s)
{
    switch (s) {
    case Stage::Idle: return "idle";
    case Stage::Running: return "running";
    case Stage::NeedGpu: return "need_gpu";
    case Stage::Done: return "done";
    case Stage::Error: return "error";
    }
    return "idle";
}

// ---- measurements

const std::string& _payload()
{
    static const std::string text = [] {
        std::mt19937 gen(42);
        std::uniform_int_distribution<int> length(3, 10);
        std::uniform_int_distribution<int> letter('a', 'z');
        std::vector<std::string> words(2000);
        for (auto& w : words) {
            int n = length(gen);
            for (int i = 0; i < n; ++i)
                w.push_back(static_cast<char>(letter(gen)));
        }
        std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
        std::string out;
        out.reserve(200000 * 11);
        for (int i = 0; i < 200000; ++i) {
            if (i)
                out.push_back(' ');
            out += words[pick(gen)];
        }
        out.resize(PAYLOAD_SIZE);
        return out;
    }();
    return text;
}

std::pair<double, double> cpu_work(double seconds)
{
    const std::string& payload = _payload();
    std::vector<unsigned char> out(::compressBound(static_cast<uLong>(payload.size())));
    long passes = 0;
    auto start = Clock::now();
    while (since(start) < seconds / 2) {
        compress_once(payload, out);
        ++passes;
    }
    double z = passes * double(PAYLOAD_SIZE) / std::max(since(start), 1e-9) / 1e6;

    std::string block;
    block.reserve(8 * PAYLOAD_SIZE);
    for (int i = 0; i < 8; ++i)
        block += payload;
    passes = 0;
    start = Clock::now();
    while (since(start) < seconds / 2) {
        auto digest = platform::sha256(block.data(), block.size());
        (void)digest;
        ++passes;
    }
    double sh = passes * 8.0 * double(PAYLOAD_SIZE) / std::max(since(start), 1e-9) / 1e6;
    return { z, sh };
}

long long _pts(double z, double sh)
{
    return round_half_even(std::sqrt(z / REF.zlib * sh / REF.sha) * 1000, Beyond::Lowest);
}

double test_ram()
{
    constexpr std::size_t SIZE = 256 * MIB;
    std::string block = random_block(MIB);
    std::vector<char> source(SIZE);
    for (std::size_t i = 0; i < 256; ++i)
        std::memcpy(source.data() + i * MIB, block.data(), MIB);
    std::vector<char> target(SIZE, 0);
    double best = 0;
    for (int i = 0; i < 12; ++i) {
        auto start = Clock::now();
        std::memcpy(target.data(), source.data(), SIZE);
        double s = since(start);
        if (s > 0)
            best = std::max(best, 2.0 * double(SIZE) / s / 1e9);
    }
    return best;
}

std::uint64_t disk_test_size(std::optional<std::uint64_t> free_bytes)
{
    return free_bytes && *free_bytes > 8589934592ULL ? 1073741824ULL : 268435456ULL;
}

Result<std::pair<double, double>> test_disk(const std::function<void(double)>& progress, const std::string& dir)
{
    std::string path = system::join(dir, "bench.tmp");
    std::optional<std::uint64_t> free_bytes;
    if (auto* info = platform::current().sysinfo)
        if (auto space = info->disk_space(dir))
            free_bytes = space->free;
    const std::uint64_t size = disk_test_size(free_bytes);
    const std::size_t count = static_cast<std::size_t>(size / DISK_BLOCK);
    std::string block = random_block(DISK_BLOCK);
    auto report = [&](double f) {
        if (progress)
            progress(f);
    };
    // The file goes whichever way the test ends.
    struct Remove {
        std::string path;
        ~Remove()
        {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::u8path(path), ec);
        }
    } remove { path };

    auto start = Clock::now();
    auto wrote = platform::write_unbuffered(path, block, count, [&](std::size_t i) {
        if (i % 16 == 0)
            report(double(i) * DISK_BLOCK / double(size) * 0.5);
    });
    if (!wrote)
        return std::unexpected(wrote.error());
    double write = double(size) / std::max(since(start), 1e-9) / 1e6;

    std::uint64_t last = 0;
    start = Clock::now();
    auto read = platform::read_uncached(path, DISK_BLOCK, [&](std::uint64_t bytes) {
        if (bytes - last >= 16 * DISK_BLOCK) {
            last = bytes;
            report(0.5 + double(bytes) / double(size) * 0.5);
        }
    });
    if (!read)
        return std::unexpected(read.error());
    double secs = std::max(since(start), 1e-9);
    return std::pair { write, double(*read) / secs / 1e6 };
}

// ---- scores

double round_to(double x, int decimals)
{
    double f = std::pow(10.0, decimals);
    return std::nearbyint(x * f) / f;
}

long long single_points(const std::vector<std::pair<double, double>>& runs)
{
    double z = 0, sh = 0;
    for (auto [a, b] : runs) {
        z = std::max(z, a);
        sh = std::max(sh, b);
    }
    return _pts(z, sh);
}

long long multi_points(const std::vector<std::pair<double, double>>& runs)
{
    double z = 0, sh = 0;
    for (auto [a, b] : runs) {
        z += a;
        sh += b;
    }
    return round_half_even(static_cast<double>(_pts(z, sh)) / MULTI_DIV, Beyond::Lowest);
}

long long ram_points(double gbs) { return round_half_even(gbs / REF.ram * 1000, Beyond::Lowest); }
long long disk_points(double write, double read)
{
    return round_half_even(std::sqrt(write / REF.disk_w * read / REF.disk_r) * 1000, Beyond::Lowest);
}
long long gpu_points(double mpix) { return round_half_even(mpix / REF.gpu * 1000, Beyond::Lowest); }

long long total_points(const BenchResult& r)
{
    return round_half_even(WEIGHTS.gpu * value(r.gpu) + WEIGHTS.cpu_multi * value(r.cpu_multi)
            + WEIGHTS.cpu_single * value(r.cpu_single) + WEIGHTS.ram * value(r.ram) + WEIGHTS.disk * value(r.disk),
        Beyond::Lowest);
}

BenchResult complete(BenchResult r, double gpu_mpix, const HwNames& hw, const std::string& renderer, std::string date)
{
    r.scale = SCALE;
    r.renderer = first_chars(renderer, 120);
    r.gpu_mpix = round_half_even(gpu_mpix, Beyond::Lowest);
    r.gpu = gpu_points(gpu_mpix);
    r.total = total_points(r);
    r.date = std::move(date);
    r.hw = hw;
    r.type = "quick";
    return r;
}

std::vector<BenchResult> with_newest(std::vector<BenchResult> history, BenchResult newest)
{
    history.insert(history.begin(), std::move(newest));
    if (history.size() > HISTORY_MAX)
        history.resize(HISTORY_MAX);
    return history;
}

std::pair<double, double> calibrate(double gpu_score, double cpu_score, double mpix1080, double sustain_ratio,
    long long cpu_single, long long cpu_multi)
{
    double g = 1.0, c = 1.0;
    if (gpu_score != 0)
        g = std::clamp(mpix1080 / (gpu_score * GPU_MPIX_PER_POINT) * std::min(1.0, sustain_ratio + 0.03), 0.75, 1.15);
    if (cpu_score != 0)
        c = std::clamp(std::sqrt((double(cpu_single) / (cpu_score * 10.0)) * (double(cpu_multi) / (cpu_score * 10.8))), 0.9, 1.1);
    return { round_to(g, 3), round_to(c, 3) };
}

Display display_from(const ordered_json& adapters)
{
    Display best;
    auto one = [&](const ordered_json& a) {
        if (!a.is_object())
            return;
        auto num = [&](const char* key) -> long long {
            auto it = a.find(key);
            return it != a.end() && it->is_number() ? it->get<long long>() : 0;
        };
        long long hz = num("CurrentRefreshRate"), w = num("CurrentHorizontalResolution"), h = num("CurrentVerticalResolution");
        if (hz != 0 && hz >= best.hz && w != 0)
            best = { hz, w, h };
    };
    if (adapters.is_array())
        for (const auto& a : adapters)
            one(a);
    else
        one(adapters);
    return best;
}

Display display_info()
{
    return display_from(system::ps_json("Get-CimInstance Win32_VideoController | Select-Object "
                                        "CurrentRefreshRate,CurrentHorizontalResolution,CurrentVerticalResolution"));
}

long long cpu_pts(const BenchResult& r)
{
    return round_half_even(std::sqrt(value(r.cpu_single) * value(r.cpu_multi)), Beyond::Lowest);
}

long long game_score(const BenchResult& r)
{
    return round_half_even(0.6 * value(r.gpu) + 0.3 * static_cast<double>(cpu_pts(r)) + 0.1 * value(r.ram), Beyond::Lowest);
}

std::optional<std::size_t> best_local(const std::vector<BenchResult>& history)
{
    std::optional<std::size_t> best;
    long long score = 0;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const auto& r = history[i];
        if (r.scale.value_or(1) != SCALE || r.total.value_or(0) == 0)
            continue;
        long long s = game_score(r);
        if (!best || s > score) {
            best = i;
            score = s;
        }
    }
    return best;
}

// ---- sensors

std::optional<std::string> _nvsmi()
{
    auto& host = platform::host();
    std::string windir = host.env("WINDIR").value_or("");
    if (windir.empty())
        windir = "C:\\Windows";
    std::error_code ec;
    for (const std::string& p : { windir + "\\System32\\nvidia-smi.exe",
             std::string("C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe") })
        if (std::filesystem::is_regular_file(std::filesystem::u8path(p), ec))
            return p;
    return platform::processes().find_on_path("nvidia-smi");
}

std::optional<Sensors> gpu_sensors()
{
    auto tool = _nvsmi();
    if (!tool)
        return std::nullopt;
    auto r = platform::processes().capture(command(*tool,
        { "--query-gpu=temperature.gpu,utilization.gpu,power.draw,clocks.gr,fan.speed", "--format=csv,noheader,nounits" }),
        std::chrono::seconds(5));
    if (r.outcome != platform::Captured::Outcome::Exited || r.exit_code != 0)
        return std::nullopt;
    auto fields = nvsmi::parse_line(r.out);
    if (!fields)
        return std::nullopt;
    return Sensors { (*fields)[0], (*fields)[1], (*fields)[2], (*fields)[3], (*fields)[4] };
}

// ---- workers

std::optional<int> run_worker(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        return std::nullopt;
    double arg = std::strtod(args[2].c_str(), nullptr);
    if (args[1] == WORKER_CPU) {
        auto [z, sh] = cpu_work(std::clamp(arg, 0.1, 120.0));
        char line[64];
        std::snprintf(line, sizeof line, "%.6f %.6f\n", z, sh);
        platform::write_stdout(line);
        return 0;
    }
    if (args[1] == WORKER_STRESS) {
        const std::string& payload = _payload();
        std::vector<unsigned char> out(::compressBound(static_cast<uLong>(payload.size())));
        // Never beyond 30 minutes from now, whatever the argument says.
        double stop_at = std::min(arg, wall_now() + 1800);
        while (wall_now() < stop_at)
            compress_once(payload, out);
        return 0;
    }
    return std::nullopt;
}

Hooks system_hooks()
{
    Hooks h;
    h.one_core = cpu_work;
    h.all_cores = [](unsigned n, double seconds) { return all_core_run(platform::host().executable_path(), n, seconds); };
    h.ram = test_ram;
    h.disk = [](const std::function<void(double)>& progress) { return test_disk(progress, system::APP_DIR()); };
    h.processors = platform::logical_processors;
    h.sensors = gpu_sensors;
    h.mhz = platform::cpu_mhz;
    h.now = wall_now;
    h.stress_worker = [](double stop_at) -> std::unique_ptr<platform::Child> {
        char at[32];
        std::snprintf(at, sizeof at, "%.3f", stop_at);
        return platform::processes().start(command(platform::host().executable_path(), { "--vorlix-worker", WORKER_STRESS, at }));
    };
    return h;
}

// ---- Bench

Bench::Bench(Hooks hooks, jobs::Runner::Log log)
    : m_hooks(std::move(hooks))
    , m_state(std::make_shared<const BenchState>())
    , m_runner("тест ПК", std::move(log))
{
}

Bench::~Bench()
{
    {
        std::lock_guard lock(m_stress_mutex);
        m_closing = true;
    }
    stop_stress();
    m_stress_wake.notify_all();
    for (auto& t : m_watchers)
        if (t.joinable())
            t.join();
    m_runner.wait();
}

void Bench::set_hooks(Hooks add)
{
    std::lock_guard lock(m_hooks_mutex);
    auto fill = [](auto& mine, auto& theirs) {
        if (theirs)
            mine = std::move(theirs);
    };
    m_hooks.sample_every = add.sample_every;
    fill(m_hooks.one_core, add.one_core);
    fill(m_hooks.all_cores, add.all_cores);
    fill(m_hooks.ram, add.ram);
    fill(m_hooks.disk, add.disk);
    fill(m_hooks.processors, add.processors);
    fill(m_hooks.sensors, add.sensors);
    fill(m_hooks.cpu_load, add.cpu_load);
    fill(m_hooks.mhz, add.mhz);
    fill(m_hooks.now, add.now);
    fill(m_hooks.stress_worker, add.stress_worker);
}

Hooks Bench::hooks() const
{
    std::lock_guard lock(m_hooks_mutex);
    return m_hooks;
}

void Bench::set(BenchState s)
{
    m_state.store(std::make_shared<const BenchState>(std::move(s)));
}

bool Bench::start_quick()
{
    return m_runner.start([this](jobs::Context& job) { run_quick(job); },
        [this] { set({ Stage::Running, STEP_ONE, 0, std::nullopt, "", false }); });
}

bool Bench::start_medium()
{
    return m_runner.start([this](jobs::Context& job) { run_medium(job); },
        [this] { set({ Stage::Running, STEP_ONE, 0, std::nullopt, "", true }); });
}

void Bench::run_quick(jobs::Context& job)
{
    Hooks h = hooks();
    try {
        BenchResult r;
        r.cpu_single = single_points({ h.one_core(3), h.one_core(3) });
        job.step(STEP_ALL, 25);
        set({ Stage::Running, STEP_ALL, 25, std::nullopt, "", false });
        unsigned n = processors(h);
        r.cpu_multi = multi_points(h.all_cores(n, 6));
        r.cores = n;
        set({ Stage::Running, "Оперативная память", 55, std::nullopt, "", false });
        double gbs = h.ram();
        r.ram_gbs = round_to(gbs, 1);
        r.ram = ram_points(gbs);
        set({ Stage::Running, "Диск", 65, std::nullopt, "", false });
        auto disk = h.disk([this](double f) {
            set({ Stage::Running, "Диск", static_cast<int>(round_half_even(65 + f * 30, Beyond::Lowest)), std::nullopt, "",
                false });
        });
        if (!disk)
            throw jobs::JobFailure(disk.error().message);
        r.disk_w = round_half_even(disk->first, Beyond::Lowest);
        r.disk_r = round_half_even(disk->second, Beyond::Lowest);
        r.disk = disk_points(disk->first, disk->second);
        set({ Stage::NeedGpu, STEP_GPU, 95, r, "", false });
    } catch (const std::exception& e) {
        set({ Stage::Error, "", 0, std::nullopt, e.what(), false });
    }
}

void Bench::run_medium(jobs::Context& job)
{
    Hooks h = hooks();
    try {
        BenchResult r;
        r.cpu_single = single_points({ h.one_core(10) });
        job.step(STEP_ALL_LOAD, 20);
        set({ Stage::Running, STEP_ALL_LOAD, 20, std::nullopt, "", true });
        r.cpu_multi = multi_points(h.all_cores(processors(h), 24));
        set({ Stage::NeedGpu, STEP_GPU, 45, r, "", true });
    } catch (const std::exception& e) {
        set({ Stage::Error, "", 0, std::nullopt, e.what(), true });
    }
}

BenchResult Bench::finish_quick(double gpu_mpix, const HwNames& hw, const std::string& renderer)
{
    std::lock_guard lock(m_finish);
    auto s = state();
    // Only a run waiting for its graphics figure lends its parts: a finished result is not
    // completed and saved a second time.
    bool waiting = s->state == Stage::NeedGpu && !s->medium && s->result;
    BenchResult r = complete(waiting ? *s->result : BenchResult {}, gpu_mpix, hw, renderer,
        platform::local_time("%d.%m.%Y %H:%M"));
    set({ Stage::Done, "", 100, r, "", false });
    return r;
}

Calibration Bench::finish_medium(double mpix720, double mpix1080, double mpix1440, double sustain,
    const std::string& renderer, std::pair<double, double> scores)
{
    std::lock_guard lock(m_finish);
    auto s = state();
    Calibration c;
    if (s->result) {
        c.cpu_single = s->result->cpu_single;
        c.cpu_multi = s->result->cpu_multi;
    }
    std::tie(c.gpu, c.cpu) = calibrate(scores.first, scores.second, mpix1080, sustain, c.cpu_single.value_or(0),
        c.cpu_multi.value_or(0));
    c.date = platform::local_time("%d.%m.%Y %H:%M");
    c.sustain = round_to(sustain, 3);
    c.mpix720 = round_half_even(mpix720, Beyond::Lowest);
    c.mpix1080 = round_half_even(mpix1080, Beyond::Lowest);
    c.mpix1440 = round_half_even(mpix1440, Beyond::Lowest);
    c.renderer = first_chars(renderer, 120);
    set({ Stage::Done, "", 100, std::nullopt, "", true });
    return c;
}

// ---- the stress test

bool Bench::start_stress(double minutes, bool cpu, int limit)
{
    Hooks h = hooks();
    std::lock_guard lock(m_stress_mutex);
    if (m_stress.running || m_closing)
        return false;
    double now = h.now();
    ++m_test;
    m_stress = StressRecord { true, true, now, now + minutes * 60, {}, cpu, limit, "", std::nullopt, std::nullopt };
    m_samples.clear();
    m_workers.clear();
    std::uint64_t test = m_test;
    m_watchers.emplace_back([this, test] { watch(test); });
    return true;
}

void Bench::watch(std::uint64_t test)
{
    Hooks h = hooks();
    // The workers start here, not in the request: starting a process per logical processor
    // takes long enough on some systems to hold up the reply.
    std::vector<std::unique_ptr<platform::Child>> workers;
    double until = 0;
    bool cpu = false;
    {
        std::lock_guard lock(m_stress_mutex);
        until = m_stress.stop_at;
        cpu = m_stress.cpu;
    }
    if (cpu && h.stress_worker)
        for (unsigned i = 0, n = processors(h); i < n; ++i)
            if (auto child = h.stress_worker(until))
                workers.push_back(std::move(child));
    {
        std::lock_guard lock(m_stress_mutex);
        if (m_test == test && m_stress.running) {
            for (auto& w : workers)
                m_workers.push_back(std::move(w));
            workers.clear();
        }
    }
    // Stopped while they started: they belong to no test.
    for (auto& w : workers)
        w->terminate();

    std::string reason;
    double stop_at = 0;
    for (;;) {
        double started;
        int limit;
        {
            std::lock_guard lock(m_stress_mutex);
            if (m_test != test || !m_stress.running || m_closing)
                return;
            started = m_stress.started;
            stop_at = m_stress.stop_at;
            limit = m_stress.limit;
        }
        if (h.now() >= stop_at)
            break;
        std::optional<Sensors> gpu = h.sensors ? h.sensors() : std::nullopt;
        Sample s;
        s.t = round_half_even(h.now() - started, Beyond::Lowest);
        s.cpu = h.cpu_load ? h.cpu_load() : std::nullopt;
        if (auto mhz = h.mhz ? h.mhz() : std::nullopt)
            s.freq = round_half_even(*mhz, Beyond::Lowest);
        s.gpu = gpu;
        std::unique_lock lock(m_stress_mutex);
        if (m_test != test || !m_stress.running)
            return;
        m_samples.push_back(s);
        while (m_samples.size() > 600)
            m_samples.pop_front();
        if (gpu && gpu->temp && *gpu->temp != 0) {
            m_stress.max_temp = std::max(m_stress.max_temp.value_or(0), *gpu->temp);
            if (*gpu->temp >= limit) {
                char text[96];
                std::snprintf(text, sizeof text, "Остановлено: видеокарта нагрелась до %.0f°C", *gpu->temp);
                reason = text;
                break;
            }
        }
        m_stress_wake.wait_for(lock, std::chrono::duration<double>(h.sample_every),
            [&] { return m_test != test || !m_stress.running || m_closing; });
    }
    // Only the temperature and the planned end leave the loop.
    if (reason.empty())
        reason = REASON_DONE;
    stop_test(test, reason);
}

void Bench::stop_test(std::uint64_t test, const std::string& reason)
{
    std::vector<std::unique_ptr<platform::Child>> workers;
    {
        std::lock_guard lock(m_stress_mutex);
        if (m_test != test)
            return;
        workers = std::move(m_workers);
        m_workers.clear();
        if (m_stress.running) {
            m_stress.running = false;
            if (m_stress.reason.empty())
                m_stress.reason = reason;
        }
    }
    m_stress_wake.notify_all();
    for (auto& w : workers)
        if (w->running())
            w->terminate();
}

void Bench::stop_stress(const std::string& reason)
{
    std::uint64_t test;
    {
        std::lock_guard lock(m_stress_mutex);
        test = m_test;
    }
    stop_test(test, reason);
}

StressRecord Bench::stress_status() const
{
    double now = hooks().now ? hooks().now() : wall_now();
    std::lock_guard lock(m_stress_mutex);
    StressRecord r = m_stress;
    std::size_t from = m_samples.size() > 150 ? m_samples.size() - 150 : 0;
    r.samples.assign(m_samples.begin() + static_cast<std::ptrdiff_t>(from), m_samples.end());
    if (r.running)
        r.left = round_half_even(std::max(0.0, r.stop_at - now), Beyond::Lowest);
    return r;
}

} // namespace vorlix::bench
