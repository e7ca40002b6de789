// What both socket backends share: ownership of the handle. Each backend's close() gives
// the handle back to its own system.
#include "platform/socket.h"

#include <utility>

namespace vorlix::platform {

namespace {
constexpr std::uintptr_t NONE = ~std::uintptr_t { 0 };
}

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept
    : m_handle(std::exchange(other.m_handle, NONE))
{
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, NONE);
    }
    return *this;
}

bool Socket::valid() const { return m_handle != NONE; }

Listener::~Listener() { close(); }

Listener::Listener(Listener&& other) noexcept
    : m_handle(std::exchange(other.m_handle, NONE))
    , m_port(std::exchange(other.m_port, 0))
{
}

Listener& Listener::operator=(Listener&& other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, NONE);
        m_port = std::exchange(other.m_port, 0);
    }
    return *this;
}

} // namespace vorlix::platform
