// Fire-and-forget work that uses the object that started it: each piece runs on
// `jobs::detached`, and the Background's end waits until every piece it started has ended.
// An owner keeps one as its last member, so no piece outlives what it reaches through the
// owner (the program's state is never destroyed; a test's is, at the test's end).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/base/jobs.h"

namespace vorlix::jobs {

class Background {
public:
    Background() = default;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background()
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [&] { return m_running == 0; });
    }

    void start(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_running;
        }
        try {
            detached([this, work = std::move(work)] {
                try {
                    work();
                } catch (...) {
                    // Fire-and-forget work reports nothing.
                }
                ended();
            });
        } catch (...) {
            ended(); // no thread could be started
            throw;
        }
    }

private:
    // Notified under the lock: the owner may end as soon as the lock is free.
    void ended()
    {
        std::lock_guard lock(m_mutex);
        --m_running;
        m_ended.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_ended;
    int m_running = 0;
};

} // namespace vorlix::jobs
