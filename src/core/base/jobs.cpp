#include "core/base/jobs.h"

#include <algorithm>
#include <exception>

namespace vorlix::jobs {

// ---- Context -------------------------------------------------------------------------

Context::Context(Runner& runner, Progress start)
    : m_runner(runner)
    , m_progress(std::move(start))
{
}

bool Context::cancelled() const
{
    return m_runner.m_cancel.load();
}

void Context::publish()
{
    m_runner.m_progress.store(std::make_shared<const Progress>(m_progress));
}

void Context::step(std::string text, int percent)
{
    m_progress.step = std::move(text);
    if (percent >= 0)
        m_progress.percent = std::clamp(percent, 0, 100);
    publish();
}

void Context::percent(int value)
{
    m_progress.percent = std::clamp(value, 0, 100);
    publish();
}

void Context::items(std::size_t done, std::size_t total)
{
    m_progress.items_done = done;
    m_progress.items_total = total;
    m_progress.percent = total == 0 ? 0 : static_cast<int>(std::min<std::size_t>(done, total) * 100 / total);
    publish();
}

void Context::item_failed(std::string_view what, std::string_view why)
{
    ++m_progress.failures;
    if (m_runner.m_log)
        m_runner.m_log(m_runner.m_name, std::string(what) + ": " + std::string(why));
    publish();
}

// ---- Runner --------------------------------------------------------------------------

Runner::Runner(std::string name, Log log)
    : m_name(std::move(name))
    , m_log(std::move(log))
    , m_progress(std::make_shared<const Progress>())
{
}

Runner::~Runner()
{
    m_cancel = true;
    wait();
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        m_thread.join();
}

bool Runner::start(Work work, const std::function<void()>& claimed)
{
    return start_with(std::move(work), claimed, {});
}

bool Runner::start_with(Work work, const std::function<void()>& claimed, End on_end)
{
    std::unique_lock lock(m_mutex);
    if (m_running)
        return false;
    // The previous run has published its end; its thread only has its last lines left.
    if (m_thread.joinable())
        m_thread.join();
    Progress previous = *m_progress.load();
    Progress first;
    first.phase = Phase::Running;
    first.run = ++m_runs;
    m_running = true;
    m_cancel = false;
    if (claimed)
        claimed();
    m_progress.store(std::make_shared<const Progress>(first));
    try {
        m_thread = std::thread([this, work = std::move(work), first, on_end = std::move(on_end)] { body(work, first, on_end); });
    } catch (...) {
        // No thread, no run: the runner is idle as before, so a later start may succeed.
        --m_runs;
        m_running = false;
        m_progress.store(std::make_shared<const Progress>(std::move(previous)));
        return false;
    }
    return true;
}

void Runner::body(const Work& work, Progress start, const End& on_end)
{
    Context job(*this, std::move(start));
    Progress& p = job.m_progress;
    auto internal = [&](std::string_view what) {
        p.phase = Phase::Failed;
        p.error = "Внутренняя ошибка программы — подробности в error.log";
        if (m_log)
            m_log(m_name, what);
    };
    try {
        work(job);
        p.phase = m_cancel.load() ? Phase::Cancelled : Phase::Done;
        if (p.phase == Phase::Done)
            p.percent = 100;
    } catch (const JobFailure& e) {
        p.phase = Phase::Failed;
        p.error = e.what();
    } catch (const std::exception& e) {
        internal(std::string("std::exception: ") + e.what());
    } catch (...) {
        internal("неизвестное исключение");
    }
    p.step.clear();
    std::lock_guard lock(m_mutex);
    m_progress.store(std::make_shared<const Progress>(p));
    if (on_end)
        on_end(p);
    m_running = false;
    m_ended.notify_all();
}

Progress Runner::run_and_wait(Work work)
{
    Progress result;
    bool ended = false;
    auto on_end = [&](const Progress& last) {
        result = last;
        ended = true;
    };
    for (;;) {
        wait();
        if (start_with(work, {}, on_end))
            break;
    }
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [&] { return ended; });
    return result;
}

void Runner::cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        m_cancel = true;
}

bool Runner::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::shared_ptr<const Progress> Runner::progress() const
{
    return m_progress.load();
}

void Runner::wait() const
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [&] { return !m_running; });
}

std::string_view phase_name(Phase phase)
{
    switch (phase) {
    case Phase::Idle:
        return "idle";
    case Phase::Running:
        return "running";
    case Phase::Done:
        return "done";
    case Phase::Failed:
        return "error";
    case Phase::Cancelled:
        return "cancelled";
    }
    return "idle";
}

namespace {

struct Detached {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t running = 0;
};

// Never destroyed: the threads it counts may outlive every static destructor.
Detached& detached_state()
{
    static Detached* state = new Detached;
    return *state;
}

} // namespace

void detached(std::function<void()> work)
{
    Detached& d = detached_state();
    {
        std::lock_guard guard(d.lock);
        ++d.running;
    }
    std::thread([&d, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // Fire-and-forget work reports nothing.
        }
        std::lock_guard guard(d.lock);
        --d.running;
        d.ended.notify_all();
    }).detach();
}

bool wait_detached(std::chrono::milliseconds limit)
{
    Detached& d = detached_state();
    std::unique_lock guard(d.lock);
    return d.ended.wait_for(guard, limit, [&] { return d.running == 0; });
}

} // namespace vorlix::jobs
