// The local HTTP/1.0 server the API runs on: listens on 127.0.0.1, one thread per connection
// while it is served (a request may take minutes), taken from a pool of detached threads that
// park between connections; one request per connection, replies written byte for byte as the handler gives
// them (see message.h for the wire format). Usage:
//     auto server = vorlix::http::Server::bind(47823);   // retry another port on failure
//     (*server)->serve([](const Request& r) { return Response { 200, {...}, "..." }; });
//
// Limits (Options below, defaults in brackets) and what happens at each:
// - request head [16 KiB, 100 header lines]: over either, 431 and close;
// - whole head must arrive within head_timeout [10 s]: otherwise the connection is closed
//   without a reply (a client that stalls is not waiting for one, and a slow drip of header
//   bytes cannot hold a thread longer than this);
// - before any body byte is read, the admission check (if given) sees the head alone: it may
//   answer at once (a refused request costs no body) and may lower the body limit;
// - body: min(Content-Length, body_limit [2,000,000 bytes]) bytes are read for POST, the whole
//   body within body_timeout [10 s] (one deadline, so a byte every few seconds cannot hold a
//   thread); a stall or end of stream before the body is complete closes without a reply (the
//   handler never sees a truncated request);
// - before anything is read, the connection's other end must be a process of the program's
//   own user (platform/peer.h); any other is closed at once, unread and unanswered;
// - connections [128 at once]: one more is not accepted until one of them ends; it waits in
//   the listener's backlog (and is served in turn), so a flood cannot take every thread and the
//   memory, and a burst of clients is answered rather than closed unanswered; once all
//   connections of a burst have ended, the freed heap goes back to the system;
// - threads: each has a stack of thread_stack bytes [256 KiB; more under sanitizers], several
//   times what the deepest route was measured to use (bench/peers.py); after its connection
//   a thread waits up to thread_idle [30 s] for the next one, at most max_parked [128] wait at
//   once (as many as connections may be open, so a steady load makes no threads at all);
// - reply: each stall of the send waits at most send_timeout [10 s]; a client that goes away
//   mid-reply is dropped silently;
// - after the reply: shutdown of the write side, then unread input is drained for at most
//   drain_timeout [1 s] and drain_limit [8 MiB], so closing with an unread body does not turn
//   into a reset that destroys the reply in the client's buffers.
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
    std::size_t max_head_length = 16 * 1024;
    std::size_t max_header_count = 100;
    std::size_t body_limit = 2'000'000;
    std::chrono::milliseconds head_timeout { 10'000 };
    std::chrono::milliseconds body_timeout { 10'000 };
    std::chrono::milliseconds send_timeout { 10'000 };
    std::chrono::milliseconds drain_timeout { 1'000 };
    std::size_t drain_limit = 8 * 1024 * 1024;
    std::size_t max_connections = 128;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    std::size_t thread_stack = 2 * 1024 * 1024; // sanitizers' frames are several times larger
#else
    std::size_t thread_stack = 256 * 1024;
#endif
    std::size_t max_parked = 128;
    std::chrono::milliseconds thread_idle { 30'000 };
};

// The admission check's verdict on a request head, before any of its body is read.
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
