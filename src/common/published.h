// A value that one side replaces whole and many readers take without seeing it half-built:
// readers get a shared pointer to the current value and keep it as long as they need.
// A short lock guards only the pointer's swap. (libstdc++ 12's std::atomic<shared_ptr>
// does the same with a spin bit that ThreadSanitizer cannot see, so every use of it is
// reported as a race; this form lets the sanitizer check the code around it.)
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace vorlix {

template <typename T>
class Published {
public:
    Published() = default;
    explicit Published(std::shared_ptr<T> value)
        : m_value(std::move(value))
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    std::shared_ptr<T> load() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void store(std::shared_ptr<T> value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_value.swap(value);
        }
        // The old value goes outside the lock: the last reader's release may be costly.
    }
    Published& operator=(std::shared_ptr<T> value)
    {
        store(std::move(value));
        return *this;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_value;
};

} // namespace vorlix
