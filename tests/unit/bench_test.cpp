#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/bench/history.h"
#include "core/bench/bench.h"
#include "core/hardware/nvsmi_output.h"
#include "core/base/settings.h"
#include "server/bench/json.h"
#include "server/server.h"
#include "server/base/state.h"
#include "api_support.h"
#include "test_support.h"
#include "state_support.h"

using namespace vorlix;
using namespace vorlix::bench;
using nlohmann::ordered_json;

namespace {

// The history file lives in the suite's one data folder: each test starts and leaves it empty.
struct CleanHistory {
    CleanHistory() { clear(); }
    ~CleanHistory() { clear(); }
    static void clear()
    {
        std::error_code ec;
        std::filesystem::remove(bench::HISTORY(), ec);
    }
};

// Reference speeds everywhere: every part scores 1000.
Hooks reference_pc(unsigned processors = 12)
{
    Hooks h;
    h.one_core = [](double) { return std::pair { REF.zlib, REF.sha }; };
    h.all_cores = [](unsigned n, double) {
        // The workers' speeds add up to REF times MULTI_DIV whatever n is, so the multi-core score
        // stays 1000 for any processor count.
        return std::vector<std::pair<double, double>>(n, { REF.zlib * MULTI_DIV / n, REF.sha * MULTI_DIV / n });
    };
    h.ram = [] { return REF.ram; };
    // Reports progress once, halfway, before returning, as a real disk test would while it works.
    h.disk = [](const std::function<void(double)>& p) -> Result<std::pair<double, double>> {
        p(0.5);
        return std::pair { REF.disk_w, REF.disk_r };
    };
    h.processors = [processors] { return processors; };
    return h;
}

// Stands in for a worker process and counts itself in a shared counter. Only terminate() takes it
// off again, the destructor does not, so a count of 0 proves that each worker was really
// terminated.
struct FakeChild final : platform::Child {
    std::shared_ptr<std::atomic<int>> alive;
    explicit FakeChild(std::shared_ptr<std::atomic<int>> a) : alive(std::move(a)) { ++*alive; }
    bool running() override { return m_running; }
    void terminate() override
    {
        // A second terminate() must not lower the count again, or one worker stopped twice would
        // hide another left running.
        if (m_running)
            --*alive;
        m_running = false;
    }
    unsigned long pid() const override { return 1; }
    bool m_running = true;
};

// A stress PC on a settable clock with settable sensors; samples come every millisecond.
struct StressPc {
    // The hooks capture these pointers by value and share ownership, so a Bench may go on calling
    // them after the StressPc is gone. They are atomic because the test changes them while the
    // watcher reads them.
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(1000.0);
    std::shared_ptr<std::atomic<double>> temp = std::make_shared<std::atomic<double>>(60.0);
    std::shared_ptr<std::atomic<int>> alive = std::make_shared<std::atomic<int>>(0);
    Hooks hooks()
    {
        Hooks h;
        h.now = [n = now] { return n->load(); };
        h.sensors = [t = temp] { return std::optional(Sensors { t->load(), 50.0, 120.0, 1800.0, std::nullopt }); };
        h.cpu_load = [] { return std::optional(99.0); };
        h.mhz = [] { return std::optional(4200.4); };
        h.processors = [] { return 3u; };
        // Each call makes a new child on the same counter, so alive holds the total over all tests
        // started from this StressPc.
        h.stress_worker = [a = alive](double) { return std::make_unique<FakeChild>(a); };
        h.sample_every = 0.001;
        return h;
    }
};

// Polls for a state that a background thread brings about: up to 2000 tries 2 ms apart, so it
// gives up after four seconds or a little more.
template <typename F>
bool eventually(F f)
{
    for (int i = 0; i < 2000; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

TEST(BenchScores, ReferenceSpeedsScoreAThousand)
{
    EXPECT_EQ(_pts(REF.zlib, REF.sha), 1000);
    EXPECT_EQ(ram_points(REF.ram), 1000);
    EXPECT_EQ(disk_points(REF.disk_w, REF.disk_r), 1000);
    EXPECT_EQ(gpu_points(REF.gpu), 1000);
    BenchResult r;
    // All five parts have to be set for a total of 1000: a missing part adds nothing, as the
    // graphics-only result with its 450 shows further down.
    r.cpu_single = r.cpu_multi = r.ram = r.disk = r.gpu = 1000;
    EXPECT_EQ(total_points(r), 1000);
    // Two one-core runs: each speed's best on its own.
    EXPECT_EQ(single_points({ { 100, 2100 }, { 104, 2000 } }), _pts(104, 2100));
    // Twelve workers at 50 and 1000 MB/s.
    EXPECT_EQ(multi_points(std::vector<std::pair<double, double>>(12, { 50, 1000 })), 638);
}

TEST(BenchScores, GameScoreAndBestLocal)
{
    BenchResult r;
    r.gpu = r.cpu_single = r.cpu_multi = r.ram = 1000;
    EXPECT_EQ(game_score(r), 1000);
    r.disk = 5;
    EXPECT_EQ(game_score(r), 1000) << "the disk does not count";
    // A result without processor parts scores 0 instead of failing on the empty fields.
    EXPECT_EQ(cpu_pts(BenchResult {}), 0);

    auto result = [](std::optional<long long> scale, long long gpu, long long total) {
        BenchResult x;
        x.scale = scale;
        x.gpu = gpu;
        x.total = total;
        return x;
    };
    // Old scale, zero total, then two equal scores: the newer (earlier) wins.
    std::vector<BenchResult> h { result(std::nullopt, 5000, 900), result(2, 4000, 0), result(1, 3000, 10),
        result(2, 1000, 450), result(2, 1000, 450), result(2, 900, 400) };
    // Index 0 has the highest total, 900, but no scale, and index 2 has scale 1, so neither can be
    // compared with today's scores. Indexes 3 and 4 tie at 450 and the lower index is kept.
    EXPECT_EQ(best_local(h), 3u);
    // With no comparable result left the answer is empty, not index 0.
    EXPECT_EQ(best_local({ result(std::nullopt, 1, 1), result(2, 1, 0) }), std::nullopt);
}

TEST(BenchScores, Calibrate)
{
    // The pair holds the graphics factor first and the processor factor second; measured speeds
    // that match the expected ones give 1.0 for both.
    EXPECT_EQ(calibrate(100, 100, 100 * GPU_MPIX_PER_POINT, 1.0, 1000, 1080), (std::pair { 1.0, 1.0 }));
    EXPECT_EQ(calibrate(100, 100, 100 * GPU_MPIX_PER_POINT, 0.5, 1000, 1080).first, 0.75) << "0.53 clamped";
    // Zero measurements land on the lower limits, which differ: 0.75 for graphics and 0.9 for the
    // processor.
    EXPECT_EQ(calibrate(100, 100, 0, 1.0, 0, 0), (std::pair { 0.75, 0.9 }));
    // With nothing expected to compare against, both factors stay neutral at 1.0 instead of coming
    // from a division by zero.
    EXPECT_EQ(calibrate(0, 0, 5, 1.0, 5, 5), (std::pair { 1.0, 1.0 }));
    EXPECT_EQ(calibrate(100, 100, 100 * GPU_MPIX_PER_POINT * 1.1, 1.0, 1000, 1080).first, 1.1);
}

TEST(BenchScores, DisplayInfo)
{
    auto a = [](long long hz, long long w, long long h) {
        return ordered_json { { "CurrentRefreshRate", hz }, { "CurrentHorizontalResolution", w }, { "CurrentVerticalResolution", h } };
    };
    // At 59 Hz the resolution is given up along with the rate: the answer is 60 Hz at 1920x1080,
    // not 60 Hz at 2560x1440.
    EXPECT_EQ(display_from(a(59, 2560, 1440)), (Display { 60, 1920, 1080 }));
    EXPECT_EQ(display_from(a(60, 2560, 1440)), (Display { 60, 2560, 1440 }));
    EXPECT_EQ(display_from(ordered_json::array({ a(144, 1920, 1080), a(144, 2560, 1440) })), (Display { 144, 2560, 1440 }));
    // A zero size, a zero rate and a null entry each rule a display out, and with none left the
    // default is returned.
    EXPECT_EQ(display_from(ordered_json::array({ a(165, 0, 0), a(0, 3840, 2160), nullptr })), (Display {}));
    EXPECT_EQ(display_from(ordered_json()), (Display {}));
}

TEST(BenchScores, PayloadIsFixed)
{
    const auto& p = _payload();
    ASSERT_EQ(p.size(), 1000000u);
    EXPECT_EQ(p, _payload());
    EXPECT_EQ(p.find_first_not_of("abcdefghijklmnopqrstuvwxyz "), std::string::npos);
    // The limit is exact: 8 GiB still gets the 256 MiB test, one byte more gets 1 GiB. An unknown
    // size is treated like the small one.
    EXPECT_EQ(disk_test_size(8589934592ULL), 268435456u);
    EXPECT_EQ(disk_test_size(8589934593ULL), 1073741824u);
    EXPECT_EQ(disk_test_size(std::nullopt), 268435456u);
}

TEST(BenchNvsmi, Lines)
{
    // Only the first line counts, so a second adapter is ignored. A field that is not a number
    // becomes empty without spoiling the other four.
    auto r = nvsmi::parse_line("87, 99, 215.50, 1905, [N/A]\nsecond, adapter\n");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0], 87.0);
    EXPECT_EQ((*r)[2], 215.5);
    EXPECT_EQ((*r)[3], 1905.0);
    EXPECT_EQ((*r)[4], std::nullopt) << "not available";
    // A negative number, a malformed one and a blank field all read as not available; the line
    // itself still parses because it has five fields.
    auto neg = nvsmi::parse_line("-1, 1.2.3, , 5, 6\r\n");
    ASSERT_TRUE(neg);
    EXPECT_EQ((*neg)[0], std::nullopt);
    EXPECT_EQ((*neg)[1], std::nullopt);
    EXPECT_EQ((*neg)[2], std::nullopt);
    // The field count must be exactly five, and a blank first line is not skipped in favour of the
    // good line after it.
    for (const char* bad : { "", "1,2,3,4", "1,2,3,4,5,6", "\n1,2,3,4,5" })
        EXPECT_FALSE(nvsmi::parse_line(bad)) << bad;
}

TEST(BenchRuns, QuickRunThenGraphicsThroughTheRoutes)
{
    CleanHistory clean;
    test::FixturePc pc;
    test::Gate gate;
    Hooks h = reference_pc();
    // Holds the run inside its first step, so that the "running" status and the refusals below can
    // be checked without a race.
    h.one_core = [&gate](double) {
        gate.pass();
        return std::pair { REF.zlib, REF.sha };
    };
    pc.st.bench.set_hooks(h);
    EXPECT_EQ(test::post_json(pc.st, "/api/bench/quick"), (ordered_json { { "ok", true } }));
    auto running = test::api_json(pc.st, "GET", "/api/bench/status");
    // ordered_json compares objects as sequences, so the order of the keys is checked here as well
    // as their values.
    EXPECT_EQ(running, (ordered_json { { "state", "running" }, { "step", "Процессор: одно ядро" }, { "progress", 0 },
                           { "result", nullptr }, { "error", "" } }));
    EXPECT_EQ(test::post_json(pc.st, "/api/bench/quick")["ok"], false) << "one run at a time";
    EXPECT_EQ(test::post_json(pc.st, "/api/bench/medium")["ok"], false);
    // The gate has to open before wait(), which would otherwise wait for a run that cannot go on.
    gate.open();
    pc.st.bench.wait();
    auto waiting = test::api_json(pc.st, "GET", "/api/bench/status");
    EXPECT_EQ(waiting["state"], "need_gpu");
    EXPECT_EQ(waiting["step"], "Видеокарта");
    EXPECT_EQ(waiting["progress"], 95);
    // The partial result already has all measured parts but neither a graphics score nor a total;
    // 12 cores is the default of reference_pc().
    EXPECT_EQ(waiting["result"], (ordered_json { { "cpu_single", 1000 }, { "cpu_multi", 1000 }, { "cores", 12 }, { "ram_gbs", 37.5 },
                                     { "ram", 1000 }, { "disk_w", 1350 }, { "disk_r", 2250 }, { "disk", 1000 } }));

    // 2625 megapixels score 1000, that is 2.625 per point. The renderer name is 130 characters
    // long to show that it is cut at 120.
    auto r = test::post_json(pc.st, "/api/bench/gpu", { { "mpix", 2625 }, { "renderer", std::string(130, 'x') } });
    EXPECT_EQ(r["gpu"], 1000);
    EXPECT_EQ(r["total"], 1000);
    EXPECT_EQ(r["scale"], 2);
    EXPECT_EQ(r["renderer"].get<std::string>().size(), 120u);
    EXPECT_EQ(r["type"], "quick");
    EXPECT_EQ(r["hw"]["ram"], 16);
    EXPECT_EQ(r["date"].get<std::string>().size(), 16u);
    auto done = test::api_json(pc.st, "GET", "/api/bench/status");
    EXPECT_EQ(done["state"], "done");
    EXPECT_EQ(done["progress"], 100);
    // The reply to the graphics post, the status and the saved history entry must all be the same
    // object.
    EXPECT_EQ(done["result"], r);
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/bench/history"), ordered_json::array({ r }));
    EXPECT_EQ(server::snapshot(pc.st)["game_score"], 1000);

    // Without a run first: the graphics part alone, saved too, newest first.
    auto alone = test::post_json(pc.st, "/api/bench/gpu", { { "mpix", 2625 } });
    EXPECT_FALSE(alone.contains("cpu_single"));
    // Graphics weigh 45 percent of the total and the absent parts count as zero: 1000 * 0.45 =
    // 450.
    EXPECT_EQ(alone["total"], 450);
    EXPECT_EQ(test::api_json(pc.st, "GET", "/api/bench/history")[0], alone);
}

TEST(BenchRuns, FailureEndsInErrorAndHistoryKeepsFifty)
{
    CleanHistory clean;
    Hooks h = reference_pc();
    h.disk = [](const std::function<void(double)>&) -> Result<std::pair<double, double>> { return fail("Диск полон"); };
    Bench b(h);
    ASSERT_TRUE(b.start_quick());
    b.wait();
    EXPECT_EQ(b.state()->state, Stage::Error);
    EXPECT_EQ(b.state()->error, "Диск полон");
    EXPECT_EQ(b.state()->result, std::nullopt);
    bench::History kept;
    EXPECT_TRUE(kept.load().empty());

    for (int i = 0; i < 51; ++i) {
        BenchResult r;
        r.gpu = i;
        ASSERT_TRUE(kept.save(r));
    }
    auto history = kept.load();
    ASSERT_EQ(history.size(), 50u);
    EXPECT_EQ(history.front().gpu, 50);
    EXPECT_EQ(history.back().gpu, 1) << "the oldest went";
    test::write_file(bench::HISTORY(), "{broken");
    EXPECT_TRUE(kept.load().empty());
}

TEST(BenchRuns, MediumRunCalibrates)
{
    test::FixturePc pc;
    pc.st.bench.set_hooks(reference_pc());
    ASSERT_EQ(test::post_json(pc.st, "/api/bench/medium")["ok"], true);
    pc.st.bench.wait();
    auto s = test::api_json(pc.st, "GET", "/api/bench/status");
    EXPECT_EQ(s, (ordered_json { { "state", "need_gpu" }, { "step", "Видеокарта" }, { "progress", 45 },
                     { "result", { { "cpu_single", 1000 }, { "cpu_multi", 1000 } } }, { "error", "" }, { "kind", "medium" } }));
    pc.st.est_put(1, ordered_json { { "x", 1 } });
    auto c = test::post_json(pc.st, "/api/bench/medium_gpu",
        { { "mpix720", 5000.4 }, { "mpix1080", 2625.7 }, { "mpix1440", "1500" }, { "renderer", "ANGLE" } });
    EXPECT_EQ(c["gpu"], 1.0);
    EXPECT_EQ(c["cpu"], 0.962) << "sqrt(1000/1000 * 1000/1080)";
    EXPECT_EQ(c["sustain"], 1.0) << "missing sustain counts 1";
    EXPECT_EQ(c["mpix"], (ordered_json { { "mpix720", 5000 }, { "mpix1080", 2626 }, { "mpix1440", 1500 } }));
    EXPECT_EQ(c["cpu_single"], 1000);
    EXPECT_EQ(pc.st.settings.load()["calib"], c);
    EXPECT_FALSE(pc.st.est_get(1)) << "the estimate cache is cleared";
    auto done = test::api_json(pc.st, "GET", "/api/bench/status");
    EXPECT_EQ(done["state"], "done");
    EXPECT_EQ(done["kind"], "medium");
    EXPECT_TRUE(done["result"].is_null());
}

TEST(BenchStress, MinutesFromTheRoute)
{
    struct Case {
        ordered_json minutes;
        double expected;
    };
    // Minutes are held between 1 and 30, fractions are cut off rather than rounded, and text that
    // is no number gives 10.
    for (const auto& [minutes, expected] : { Case { 0, 1 }, Case { 45, 30 }, Case { 10.7, 10 }, Case { "много", 10 } }) {
        test::FixturePc pc;
        StressPc spc;
        pc.st.bench.set_hooks(spc.hooks());
        EXPECT_EQ(test::post_json(pc.st, "/api/bench/stress_start", { { "minutes", minutes }, { "cpu", false } })["ok"], true);
        auto s = test::api_json(pc.st, "GET", "/api/bench/stress");
        EXPECT_EQ(s["stop_at"].get<double>() - s["started"].get<double>(), expected * 60) << minutes.dump();
        // The fake clock stands still at 1000, so the full time is left: 600 seconds for 10.7
        // minutes.
        EXPECT_EQ(s["left"], expected * 60);
        EXPECT_EQ(test::post_json(pc.st, "/api/bench/stress_start")["ok"], false) << "one test at a time";
        EXPECT_EQ(*spc.alive, 0) << "no workers without the processor option";
        EXPECT_EQ(test::post_json(pc.st, "/api/bench/stress_stop")["ok"], true);
        EXPECT_EQ(test::api_json(pc.st, "GET", "/api/bench/stress")["reason"], "Остановлено вручную");
    }
    test::FixturePc fresh;
    // Before any test has run the reply has just these two keys, with no times or reason.
    EXPECT_EQ(test::api_json(fresh.st, "GET", "/api/bench/stress"), (ordered_json { { "running", false }, { "samples", ordered_json::array() } }));
}

TEST(BenchStress, TemperatureLimit)
{
    // One value just below the limit and one exactly on it, since reaching 87 is already enough to
    // stop.
    for (double t : { 86.9, 87.0 }) {
        StressPc spc;
        *spc.temp = t;
        Bench b(spc.hooks());
        ASSERT_TRUE(b.start_stress(1, true));
        // At the limit the test may end before three workers are ever seen alive, so this is
        // checked only below it.
        if (t < 87) {
            EXPECT_TRUE(eventually([&] { return *spc.alive == 3; })) << "one worker per processor";
        }
        ASSERT_TRUE(eventually([&] { return b.stress_status().samples.size() >= 3 || !b.stress_status().running; }));
        auto s = b.stress_status();
        if (t >= 87) {
            EXPECT_FALSE(s.running);
            EXPECT_EQ(s.reason, "Остановлено: видеокарта нагрелась до 87°C");
            // Read without polling: the workers must already be gone by the time the status says
            // the test has stopped.
            EXPECT_EQ(*spc.alive, 0) << "workers end with the test";
        } else {
            EXPECT_TRUE(s.running);
            // The hook reports 4200.4 MHz and the sample keeps whole megahertz.
            EXPECT_EQ(s.samples[0].freq, 4200);
            EXPECT_EQ(s.samples[0].cpu, 99.0);
            EXPECT_EQ(s.samples[0].gpu->fan, std::nullopt);
        }
        EXPECT_EQ(s.max_temp, t);
    }
}

TEST(BenchStress, PlannedEndAndSampleCaps)
{
    StressPc spc;
    Bench b(spc.hooks());
    ASSERT_TRUE(b.start_stress(30, false));
    // The clock does not move, so the thirty minutes cannot run out while the samples pile up.
    ASSERT_TRUE(eventually([&] { return b.stress_status().samples.size() >= 150; }));
    EXPECT_EQ(b.stress_status().samples.size(), 150u) << "the route sends the newest 150";
    *spc.now = 1000 + 30 * 60;
    // The clock now reads 1000 + 1800 = 2800, exactly the planned end, and reaching it is enough
    // to finish.
    ASSERT_TRUE(eventually([&] { return !b.stress_status().running; }));
    EXPECT_EQ(b.stress_status().reason, "Тест завершён");
}

TEST(BenchStress, ManualStopThenNewTestKeepsItsWorkers)
{
    StressPc spc;
    *spc.temp = 0;
    Bench b(spc.hooks());
    ASSERT_TRUE(b.start_stress(1, true));
    b.stop_stress();
    ASSERT_TRUE(b.start_stress(2, true)) << "at once";
    EXPECT_TRUE(eventually([&] { return *spc.alive == 3; }));
    // Gives the first test's watcher some fifty sampling periods in which it could wrongly stop
    // the second test or its workers.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto s = b.stress_status();
    EXPECT_TRUE(s.running) << "the old watcher left the new test alone";
    EXPECT_EQ(s.reason, "");
    EXPECT_EQ(*spc.alive, 3) << "three of the new test, none of the old";
    b.stop_stress("первая");
    // A later stop must not overwrite why the test really ended.
    b.stop_stress("вторая");
    EXPECT_EQ(b.stress_status().reason, "первая") << "the first reason wins";
}
