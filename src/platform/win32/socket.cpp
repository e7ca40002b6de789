// Winsock sockets. Winsock is started once, on first use, and never cleaned up (the process
// ends by a direct exit). Sockets are created without handle inheritance, so browser and
// worker children never hold our port or our connections open.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "platform/socket.h"

namespace vorlix::platform {

namespace {

static_assert(sizeof(SOCKET) == sizeof(std::uintptr_t));

SOCKET sock_of(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

bool winsock_ready()
{
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

std::unexpected<Error> wsa_fail(const std::string& what)
{
    int code = WSAGetLastError();
    return fail(what + " (код Winsock " + std::to_string(code) + ")", code);
}

// WSA_FLAG_NO_HANDLE_INHERIT keeps the socket out of every child process, even those started
// with bInheritHandles (some shell paths do that).
SOCKET new_socket()
{
    if (!winsock_ready())
        return INVALID_SOCKET;
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

timeval timeval_of(std::chrono::milliseconds timeout)
{
    long long ms = std::clamp<long long>(timeout.count(), 0, 24LL * 3600 * 1000);
    timeval tv;
    tv.tv_sec = static_cast<long>(ms / 1000);
    tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
    return tv;
}

} // namespace

Received Socket::receive(char* buffer, std::size_t capacity, std::chrono::milliseconds timeout)
{
    if (!valid() || capacity == 0)
        return { Received::Kind::Failed, 0 };
    SOCKET s = sock_of(m_handle);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval tv = timeval_of(timeout);
    int ready = select(0, &readable, nullptr, nullptr, &tv);
    if (ready == 0)
        return { Received::Kind::TimedOut, 0 };
    if (ready == SOCKET_ERROR)
        return { Received::Kind::Failed, 0 };
    int n = recv(s, buffer, static_cast<int>(std::min<std::size_t>(capacity, INT_MAX)), 0);
    if (n > 0)
        return { Received::Kind::Data, static_cast<std::size_t>(n) };
    return { n == 0 ? Received::Kind::Closed : Received::Kind::Failed, 0 };
}

bool Socket::send_all(std::string_view bytes, std::chrono::milliseconds timeout)
{
    if (!valid())
        return false;
    SOCKET s = sock_of(m_handle);
    // A blocking send of a large buffer waits until all of it is queued, so the data goes in
    // chunks and SO_SNDTIMEO bounds the stall of each one.
    DWORD ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 1, 24LL * 3600 * 1000));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    constexpr std::size_t CHUNK = 64 * 1024;
    while (!bytes.empty()) {
        int n = send(s, bytes.data(), static_cast<int>(std::min(bytes.size(), CHUNK)), 0);
        if (n == SOCKET_ERROR)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::uint16_t Socket::local_port() const
{
    sockaddr_in addr {};
    int len = sizeof addr;
    if (!valid() || getsockname(sock_of(m_handle), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

std::uint16_t Socket::peer_port() const
{
    sockaddr_in addr {};
    int len = sizeof addr;
    if (!valid() || getpeername(sock_of(m_handle), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

void Socket::shutdown_write()
{
    if (valid())
        shutdown(sock_of(m_handle), SD_SEND);
}

void Socket::close()
{
    if (valid())
        closesocket(sock_of(std::exchange(m_handle, NO_SOCKET)));
}

Result<Listener> Listener::listen_loopback(std::uint16_t port)
{
    SOCKET s = new_socket();
    if (s == INVALID_SOCKET)
        return wsa_fail("Не удалось создать сокет");
    Listener listener(static_cast<std::uintptr_t>(s), 0);

    // Without it another process could bind the same port (even with SO_REUSEADDR) and take
    // over requests meant for us.
    BOOL on = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) != 0)
        return wsa_fail("Не удалось защитить порт " + std::to_string(port));

    sockaddr_in addr = loopback(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return wsa_fail("Не удалось занять порт " + std::to_string(port));
    if (listen(s, SOMAXCONN) != 0)
        return wsa_fail("Не удалось слушать порт " + std::to_string(port));
    int len = sizeof addr;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return wsa_fail("Не удалось узнать порт");
    listener.m_port = ntohs(addr.sin_port);
    return listener;
}

Result<Socket> Listener::accept()
{
    if (m_handle == NO_SOCKET)
        return fail("Сокет закрыт");
    for (;;) {
        SOCKET s = ::accept(sock_of(m_handle), nullptr, nullptr);
        if (s != INVALID_SOCKET) {
            // The accepted socket does not reliably take the listener's no-inherit flag.
            SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
            return Socket(static_cast<std::uintptr_t>(s));
        }
        // A connection reset while waiting in the backlog is not the listener's failure.
        if (WSAGetLastError() == WSAECONNRESET)
            continue;
        return wsa_fail("Не удалось принять соединение");
    }
}

void Listener::close()
{
    if (m_handle != NO_SOCKET)
        closesocket(sock_of(std::exchange(m_handle, NO_SOCKET)));
}

Result<Socket> connect_loopback(std::uint16_t port)
{
    SOCKET s = new_socket();
    if (s == INVALID_SOCKET)
        return wsa_fail("Не удалось создать сокет");
    Socket socket(static_cast<std::uintptr_t>(s));
    sockaddr_in addr = loopback(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return wsa_fail("Не удалось подключиться к порту " + std::to_string(port));
    return socket;
}

} // namespace vorlix::platform
