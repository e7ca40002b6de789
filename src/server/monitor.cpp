#include "server/monitor.h"

#include <utility>

#include "core/elevation.h"

namespace vorlix::server {

Monitor::Monitor()
    : m_read([] { return system::IS_WINDOWS() ? bench::display_info() : bench::Display {}; })
{
}

bench::Display Monitor::get()
{
    std::lock_guard lock(m_mutex);
    if (!m_filled) {
        m_value = m_read();
        m_filled = true;
    }
    return m_value;
}

std::optional<bench::Display> Monitor::filled() const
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

} // namespace vorlix::server
