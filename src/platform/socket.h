// TCP sockets on the loopback interface, as much as the local HTTP server and its tests
// need: a listener on 127.0.0.1, accepted connections, and a client connection.
// Sockets are never inherited by child processes (the program starts browsers and workers).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/error.h"

namespace vorlix::platform {

// What one receive call got.
struct Received {
    enum class Kind {
        Data,     // `length` bytes (at least one) were stored
        Closed,   // the peer closed its write side in order (end of stream)
        TimedOut, // nothing arrived within the time-out
        Failed,   // a reset or another error; the connection is unusable
    };
    Kind kind = Kind::Failed;
    std::size_t length = 0;
};

// One connected TCP socket; closed by the destructor. Move-only.
// The handle of a socket object that holds none (INVALID_SOCKET on Windows, -1 elsewhere).
inline constexpr std::uintptr_t NO_SOCKET = ~std::uintptr_t { 0 };

class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&&) noexcept;
    Socket& operator=(Socket&&) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool valid() const;
    // The ports of the two ends of the connection (0 when the system cannot tell).
    std::uint16_t local_port() const;
    std::uint16_t peer_port() const;

    // Waits at most `timeout` for data and stores up to `capacity` bytes in `buffer`.
    Received receive(char* buffer, std::size_t capacity, std::chrono::milliseconds timeout);
    // Sends every byte of `bytes`. False when the peer has gone or a single stall lasted longer
    // than `timeout` (the time-out bounds each wait for buffer space, not the whole send).
    // Never raises SIGPIPE.
    bool send_all(std::string_view bytes, std::chrono::milliseconds timeout);
    // Ends our write side: the peer reads end of stream after the bytes already sent.
    void shutdown_write();
    // Closes at once (the destructor does the same). Closing an invalid socket does nothing.
    void close();

private:
    friend class Listener;
    friend Result<Socket> connect_loopback(std::uint16_t port);
    explicit Socket(std::uintptr_t handle)
        : m_handle(handle)
    {
    }

    // The system handle (SOCKET on Windows, a file descriptor elsewhere); all bits set when
    // there is none, which is INVALID_SOCKET on Windows and -1 elsewhere.
    std::uintptr_t m_handle = NO_SOCKET;
};

// A listening socket on 127.0.0.1. Move-only; closed by the destructor.
class Listener {
public:
    // Listens on 127.0.0.1:`port`, or on a free port the system picks when `port` is 0.
    // On Windows the port is bound with SO_EXCLUSIVEADDRUSE, so no other process can bind it
    // too; elsewhere SO_REUSEADDR. A port in use is an Error (code: the system's error), so the
    // caller can try another one.
    static Result<Listener> listen_loopback(std::uint16_t port);

    Listener() = default;
    ~Listener();
    Listener(Listener&&) noexcept;
    Listener& operator=(Listener&&) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The port actually bound (useful after listening on port 0).
    std::uint16_t port() const { return m_port; }
    // Blocks until a client connects. Fails when the listener is closed or the system refuses.
    Result<Socket> accept();
    void close();

private:
    Listener(std::uintptr_t handle, std::uint16_t port)
        : m_handle(handle)
        , m_port(port)
    {
    }
    std::uintptr_t m_handle = NO_SOCKET;
    std::uint16_t m_port = 0;
};

// Connects to 127.0.0.1:`port` (tests, and the server waking its own accept loop).
Result<Socket> connect_loopback(std::uint16_t port);

} // namespace vorlix::platform
