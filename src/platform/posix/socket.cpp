// POSIX sockets (Linux): descriptors opened with SOCK_CLOEXEC so that children never
// inherit them, sends with MSG_NOSIGNAL so that a vanished client cannot raise SIGPIPE.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/socket.h"

namespace vorlix::platform {

namespace {


int fd_of(std::uintptr_t handle) { return static_cast<int>(handle); }
std::uintptr_t handle_of(int fd) { return fd < 0 ? NO_SOCKET : static_cast<std::uintptr_t>(fd); }

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

std::unexpected<Error> os_fail(const std::string& what)
{
    int code = errno;
    return fail(what + ": " + std::strerror(code), code);
}

int poll_timeout(std::chrono::milliseconds timeout)
{
    auto ms = timeout.count();
    if (ms < 0)
        return 0;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

} // namespace

Received Socket::receive(char* buffer, std::size_t capacity, std::chrono::milliseconds timeout)
{
    if (!valid() || capacity == 0)
        return { Received::Kind::Failed, 0 };
    pollfd p { fd_of(m_handle), POLLIN, 0 };
    int ready;
    do
        ready = ::poll(&p, 1, poll_timeout(timeout));
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return { Received::Kind::TimedOut, 0 };
    if (ready < 0)
        return { Received::Kind::Failed, 0 };
    ssize_t n;
    do
        n = ::recv(fd_of(m_handle), buffer, capacity, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        return { Received::Kind::Data, static_cast<std::size_t>(n) };
    return { n == 0 ? Received::Kind::Closed : Received::Kind::Failed, 0 };
}

bool Socket::send_all(std::string_view bytes, std::chrono::milliseconds timeout)
{
    if (!valid())
        return false;
    while (!bytes.empty()) {
        pollfd p { fd_of(m_handle), POLLOUT, 0 };
        int ready;
        do
            ready = ::poll(&p, 1, poll_timeout(timeout));
        while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return false;
        ssize_t n = ::send(fd_of(m_handle), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::uint16_t Socket::local_port() const
{
    sockaddr_in addr {};
    socklen_t len = sizeof addr;
    if (!valid() || ::getsockname(fd_of(m_handle), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

std::uint16_t Socket::peer_port() const
{
    sockaddr_in addr {};
    socklen_t len = sizeof addr;
    if (!valid() || ::getpeername(fd_of(m_handle), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

void Socket::shutdown_write()
{
    if (valid())
        ::shutdown(fd_of(m_handle), SHUT_WR);
}

void Socket::close()
{
    if (valid())
        ::close(fd_of(std::exchange(m_handle, NO_SOCKET)));
}

Result<Listener> Listener::listen_loopback(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return os_fail("Не удалось создать сокет");
    Listener listener(handle_of(fd), 0);

    // Lets a restarted program take its port back while old connections sit in TIME_WAIT;
    // on Linux it does not let a second live listener share the port.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    sockaddr_in addr = loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return os_fail("Не удалось занять порт " + std::to_string(port));
    if (::listen(fd, SOMAXCONN) != 0)
        return os_fail("Не удалось слушать порт " + std::to_string(port));
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return os_fail("Не удалось узнать порт");
    listener.m_port = ntohs(addr.sin_port);
    return listener;
}

Result<Socket> Listener::accept()
{
    if (m_handle == NO_SOCKET)
        return fail("Сокет закрыт");
    for (;;) {
        int fd = ::accept4(fd_of(m_handle), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return Socket(handle_of(fd));
        // A connection that died in the backlog is the client's problem, not the listener's.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            continue;
        return os_fail("Не удалось принять соединение");
    }
}

void Listener::close()
{
    if (m_handle != NO_SOCKET)
        ::close(fd_of(std::exchange(m_handle, NO_SOCKET)));
}

Result<Socket> connect_loopback(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return os_fail("Не удалось создать сокет");
    Socket socket(handle_of(fd));
    sockaddr_in addr = loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return os_fail("Не удалось подключиться к порту " + std::to_string(port));
    return socket;
}

} // namespace vorlix::platform
