#include "core/bench/monitor.h"

#include <utility>

#include "core/base/elevation.h"

namespace vorlix::bench {

Monitor::Monitor()
    : m_read([] { return system::IS_WINDOWS() ? display_info() : Display {}; })
{
}

Display Monitor::get()
{
    std::lock_guard lock(m_mutex);
    if (!m_filled) {
        m_value = m_read();
        m_filled = true;
    }
    return m_value;
}

std::optional<Display> Monitor::filled() const
{
    std::lock_guard lock(m_mutex);
    if (!m_filled)
        return std::nullopt;
    return m_value;
}

void Monitor::set_reader(Reader read)
{
    std::lock_guard lock(m_mutex);
    m_read = std::move(read);
    m_filled = false;
}

} // namespace vorlix::bench
