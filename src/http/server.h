// The local HTTP/1.0 server the API runs on: 127.0.0.1 only, one request per connection, each
// connection on a pooled thread of its own (a request may take minutes), replies written byte
// for byte as the handler gives them (message.h). Every limit below exists so that a stalled
// or hostile client costs one thread for a bounded time and never the process's memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "http/message.h"
#include "platform/error.h"
#include "platform/socket.h"

namespace vorlix::http {

struct Options {
    // Over either: 431 and close.
    std::size_t max_head_length = 16 * 1024;
    std::size_t max_header_count = 100;
    // POST bodies are read up to min(Content-Length, body_limit) bytes.
    std::size_t body_limit = 2'000'000;
    // One deadline for the whole head and one for the whole body, so a byte every few seconds
    // cannot hold a thread; a stall closes the connection unanswered (the client is not
    // waiting for a reply, and the handler never sees a truncated request).
    std::chrono::milliseconds head_timeout { 10'000 };
    std::chrono::milliseconds body_timeout { 10'000 };
    // Each stall of the reply's send; a client that goes away mid-reply is dropped silently.
    std::chrono::milliseconds send_timeout { 10'000 };
    // After the reply and the write side's shutdown, unread input is drained this long and this
    // much, so closing with an unread body does not become a reset that destroys the reply.
    std::chrono::milliseconds drain_timeout { 1'000 };
    std::size_t drain_limit = 8 * 1024 * 1024;
    // One more waits in the listener's backlog and is served in turn: a flood cannot take every
    // thread and the memory, and a burst is answered rather than closed unanswered. Once all
    // connections of a burst have ended, the freed heap goes back to the system.
    std::size_t max_connections = 128;
    // Several times what the deepest route was measured to use (bench/peers.py).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    std::size_t thread_stack = 2 * 1024 * 1024; // sanitizers' frames are several times larger
#else
    std::size_t thread_stack = 256 * 1024;
#endif
    // A thread waits this long for its next connection, at most max_parked at once (as many as
    // may be open, so a steady load makes no threads at all).
    std::size_t max_parked = 128;
    std::chrono::milliseconds thread_idle { 30'000 };
};

// The admission check's verdict on a request head, before any of its body is read: it may
// answer at once (a refused request costs no body) and may lower the body limit. Before even
// that, the other end must be a process of the program's own user (platform/peer.h); any
// other is closed unread and unanswered.
struct Admission {
    std::optional<Response> reply; // answer this at once; the handler is not called
    std::size_t body_limit = std::numeric_limits<std::size_t>::max(); // at most this much body
};
using Admit = std::function<Admission(const Request& head)>;

// Called on the connection's thread, possibly on many threads at once. An exception it throws
// becomes the HTTP layer's plain 500 reply.
using Handler = std::function<Response(const Request&)>;

class Server {
public:
    // Listens on 127.0.0.1:`port` (0: a free port). A port that cannot be bound is an Error,
    // so the caller can try the next one.
    static Result<std::unique_ptr<Server>> bind(std::uint16_t port, Options options = {});

    // Stops accepting (as stop()). Connections already accepted finish on their own threads.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;
    // Accepts connections until stop(), each served on a pool thread of its own. Blocks.
    void serve(Handler handler, Admit admit = {});
    // serve() on a detached background thread; returns once it accepts and one connection
    // thread waits for the first connection (connections are already queued by the listener,
    // so a client may connect right away).
    void start(Handler handler, Admit admit = {});
    // Stops accepting and closes the listening socket; returns once the accept loop has ended
    // (waiting at most a few seconds). Connections in progress are not interrupted.
    void stop();

private:
    struct State;
    explicit Server(std::shared_ptr<State> state);
    static void accept_loop(const std::shared_ptr<State>& state, Handler handler, Admit admit);
    static void work(const std::shared_ptr<State>& state, platform::Socket socket);
    static void connection_ended(State& state);
    std::shared_ptr<State> m_state;
};

} // namespace vorlix::http
