#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/jobs.h"
#include "test_support.h"

using namespace vorlix;

namespace {

struct Log {
    std::mutex m;
    std::vector<std::string> lines;
    jobs::Runner::Log fn()
    {
        return [this](std::string_view heading, std::string_view text) {
            std::lock_guard lock(m);
            lines.push_back(std::string(heading) + " | " + std::string(text));
        };
    }
};

} // namespace

TEST(Jobs, OneRunAtATimeAndStartIsOneAtomicStep)
{
    jobs::Runner runner("тест");
    EXPECT_EQ(runner.progress()->phase, jobs::Phase::Idle);
    test::Gate gate;
    std::atomic<int> started { 0 };
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i)
        racers.emplace_back([&] {
            if (runner.start([&](jobs::Context&) { gate.pass(); }))
                ++started;
        });
    for (auto& t : racers)
        t.join();
    EXPECT_EQ(started.load(), 1) << "of eight callers at once exactly one starts";
    EXPECT_TRUE(runner.running());
    EXPECT_EQ(runner.progress()->phase, jobs::Phase::Running);
    EXPECT_FALSE(runner.start([](jobs::Context&) {})) << "refused while a run is under way";
    gate.open();
    runner.wait();
    EXPECT_EQ(runner.progress()->phase, jobs::Phase::Done);
    EXPECT_EQ(runner.progress()->percent, 100);
    EXPECT_EQ(runner.progress()->run, 1u);
    EXPECT_TRUE(runner.start([](jobs::Context&) {})) << "idle again after the end";
    runner.wait();
    EXPECT_EQ(runner.progress()->run, 2u);
}

TEST(Jobs, ReadersSeeWholeValues)
{
    jobs::Runner runner("тест");
    constexpr std::size_t N = 2000;
    ASSERT_TRUE(runner.start([](jobs::Context& job) {
        for (std::size_t i = 0; i <= N; ++i) {
            job.items(i, N);
            job.step("шаг " + std::to_string(i));
        }
    }));
    std::size_t last = 0;
    while (runner.running()) {
        auto p = runner.progress();
        ASSERT_LE(p->items_done, p->items_total == 0 ? 0 : N);
        ASSERT_GE(p->items_done, last) << "progress never goes back";
        ASSERT_EQ(p->percent, p->items_total ? static_cast<int>(p->items_done * 100 / N) : p->percent);
        last = p->items_done;
    }
    EXPECT_EQ(runner.progress()->items_done, N);
    EXPECT_EQ(runner.progress()->step, "") << "no step once ended";
}

TEST(Jobs, EndsAndFailures)
{
    Log log;
    jobs::Runner runner("очистка", log.fn());

    ASSERT_TRUE(runner.start([](jobs::Context& job) {
        job.item_failed("C:\\a.tmp", "занят другой программой");
        job.item_failed("C:\\b.tmp", "нет доступа");
        job.step("дальше", 50);
    }));
    runner.wait();
    EXPECT_EQ(runner.progress()->phase, jobs::Phase::Done) << "failed items do not end the run";
    EXPECT_EQ(runner.progress()->failures, 2u);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "очистка | C:\\a.tmp: занят другой программой");

    ASSERT_TRUE(runner.start([](jobs::Context&) { throw jobs::JobFailure("Диск недоступен"); }));
    runner.wait();
    EXPECT_EQ(runner.progress()->phase, jobs::Phase::Failed);
    EXPECT_EQ(runner.progress()->error, "Диск недоступен");
    EXPECT_EQ(runner.progress()->failures, 0u) << "each run starts from nothing";

    ASSERT_TRUE(runner.start([](jobs::Context&) { throw std::logic_error("сломалось"); }));
    runner.wait();
    EXPECT_EQ(runner.progress()->error, "Внутренняя ошибка программы — подробности в error.log");
    EXPECT_EQ(log.lines.back(), "очистка | std::exception: сломалось");
    EXPECT_EQ(jobs::phase_name(runner.progress()->phase), "error");
}

TEST(Jobs, CancelStopsAtTheNextLook)
{
    jobs::Runner runner("тест");
    std::atomic<bool> looping { false };
    ASSERT_TRUE(runner.start([&](jobs::Context& job) {
        while (!job.cancelled())
            looping = true;
    }));
    while (!looping)
        std::this_thread::yield();
    runner.cancel();
    runner.wait();
    EXPECT_EQ(runner.progress()->phase, jobs::Phase::Cancelled);
    ASSERT_TRUE(runner.start([](jobs::Context& job) { EXPECT_FALSE(job.cancelled()) << "a new run starts uncancelled"; }));
    runner.wait();
    EXPECT_EQ(runner.progress()->phase, jobs::Phase::Done);

    // A runner that goes away stops its run and waits for it.
    std::atomic<bool> ended { false };
    {
        jobs::Runner short_lived("тест");
        ASSERT_TRUE(short_lived.start([&](jobs::Context& job) {
            while (!job.cancelled())
                std::this_thread::yield();
            ended = true;
        }));
    }
    EXPECT_TRUE(ended.load());
}

TEST(Jobs, RunAndWaitQueuesBehindARunAndAnswersWithItsOwnEnd)
{
    jobs::Runner runner("тест");
    test::Gate gate;
    ASSERT_TRUE(runner.start([&](jobs::Context&) { gate.pass(); }));
    auto waiting = std::async(std::launch::async, [&] {
        return runner.run_and_wait([](jobs::Context& job) { job.item_failed("x", "y"); });
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "waits for the run under way";
    gate.open();
    auto end = waiting.get();
    EXPECT_EQ(end.run, 2u);
    EXPECT_EQ(end.failures, 1u);
    EXPECT_EQ(end.phase, jobs::Phase::Done);
}
