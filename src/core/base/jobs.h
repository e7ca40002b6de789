// The one way long work runs: scans, benchmarks, cleaning, driver searches, downloads. A
// `Runner` runs one job at a time on a thread it owns; starting is one atomic step that
// fails while a run is under way, progress is published as a whole value that readers
// take without waiting, a cancel flag is looked at between steps, and an item that fails
// is logged and counted while the job goes on.
//
//     jobs::Runner runner("очистка", log);
//     runner.start([](jobs::Context& job) {
//         for (size_t i = 0; i < n && !job.cancelled(); ++i) {
//             job.items(i, n);
//             if (!clean(i)) job.item_failed(name(i), why);
//         }
//     });
//     auto p = runner.progress();   // phase, step, percent, items, failures, error
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "common/published.h"

namespace vorlix::jobs {

enum class Phase {
    Idle,      // no run has started yet
    Running,
    Done,      // the last run reached its end
    Failed,    // the last run stopped on an error (`error` says why)
    Cancelled, // the last run stopped because it was asked to
};

// Everything a reader learns about the current or last run, as one value.
struct Progress {
    Phase phase = Phase::Idle;
    std::string step;              // what runs now, in the user's words
    int percent = 0;               // 0..100
    std::size_t items_done = 0;
    std::size_t items_total = 0;
    std::size_t failures = 0;      // items that failed and were left out
    std::string error;             // why the run failed, for the user; "" otherwise
    std::uint64_t run = 0;         // runs started so far; 0 before the first
};

// A failure that ends a run with its text shown to the user as it is.
struct JobFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Runner;

// What the work of one run sees: its cancel flag and the ways to publish progress. Only
// the run's own thread uses it.
class Context {
public:
    bool cancelled() const;
    // A new step; `percent` < 0 keeps the percentage as it is.
    void step(std::string text, int percent = -1);
    void percent(int value);
    // The percentage follows done / total.
    void items(std::size_t done, std::size_t total);
    // One item failed: logged under the runner's name with what and why, counted, and the
    // run goes on.
    void item_failed(std::string_view what, std::string_view why);
    const Progress& progress() const { return m_progress; }

private:
    friend class Runner;
    explicit Context(Runner& runner, Progress start);
    void publish();

    Runner& m_runner;
    Progress m_progress;
};

class Runner {
public:
    using Work = std::function<void(Context&)>;
    using Log = std::function<void(std::string_view heading, std::string_view text)>;

    // `name` heads the error-log entries of failed items and failed runs.
    explicit Runner(std::string name, Log log = {});
    // Asks a running job to stop and waits for it: no run outlives its runner.
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Starts `work` unless a run is under way, as one atomic step: of two callers at the same
    // time exactly one starts. `claimed` runs inside that step, before the run's thread
    // starts and before any reader can see the new run, so the caller can mark its own state
    // busy without a gap. False when a run is under way or no thread could be started.
    bool start(Work work, const std::function<void()>& claimed = {});
    // Waits for any run under way to end, then runs `work` and waits for it too; the progress
    // at its end. For requests that answer with the job's result.
    Progress run_and_wait(Work work);
    // The cancel flag of the run under way; the work stops at its next look.
    void cancel();
    bool running() const;
    // The latest published progress; never null.
    std::shared_ptr<const Progress> progress() const;
    // Blocks until no run is under way.
    void wait() const;

private:
    friend class Context;
    using End = std::function<void(const Progress&)>;
    bool start_with(Work work, const std::function<void()>& claimed, End on_end);
    void body(const Work& work, Progress start, const End& on_end);

    const std::string m_name;
    const Log m_log;
    Published<const Progress> m_progress;
    std::atomic<bool> m_cancel { false };
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    bool m_running = false;
    std::uint64_t m_runs = 0;
    std::thread m_thread;
};

// Fire-and-forget work (a background submission or report) on a thread of its own that nobody
// joins, since the process ends by a direct exit. `wait_detached` waits, at most `limit`, until
// every such piece has ended: for a test binary, whose normal exit destroys what they read.
void detached(std::function<void()> work);
bool wait_detached(std::chrono::milliseconds limit);

// The phase as status replies spell it: "idle", "running", "done", "error", "cancelled".
std::string_view phase_name(Phase phase);

} // namespace vorlix::jobs
