// What both socket backends share: ownership of the handle. Each backend's close() gives
// the handle back to its own system.
#include "platform/socket.h"

#include <utility>

namespace vorlix::platform {

namespace {
}

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept
    : m_handle(std::exchange(other.m_handle, NO_SOCKET))
{
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, NO_SOCKET);
    }
    return *this;
}

bool Socket::valid() const { return m_handle != NO_SOCKET; }

Listener::~Listener() { close(); }

Listener::Listener(Listener&& other) noexcept
    : m_handle(std::exchange(other.m_handle, NO_SOCKET))
    , m_port(std::exchange(other.m_port, 0))
{
}

Listener& Listener::operator=(Listener&& other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, NO_SOCKET);
        m_port = std::exchange(other.m_port, 0);
    }
    return *this;
}

} // namespace vorlix::platform
