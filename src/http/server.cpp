#include "http/server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/memory.h"
#include "platform/peer.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace vorlix::http {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds until(Clock::time_point deadline)
{
    return std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
}

// Shutdown of the write side sends FIN after the reply; reading what the client still sends
// (an unread body, say) until it closes keeps our close from answering that data with a reset,
// which on many stacks discards the reply the client has not read yet.
void finish(platform::Socket& socket, const Options& options)
{
    socket.shutdown_write();
    Clock::time_point deadline = Clock::now() + options.drain_timeout;
    char chunk[16 * 1024];
    std::size_t drained = 0;
    while (drained < options.drain_limit) {
        milliseconds left = until(deadline);
        if (left.count() <= 0)
            break;
        platform::Received r = socket.receive(chunk, sizeof chunk, left);
        if (r.kind != platform::Received::Kind::Data)
            break;
        drained += r.length;
    }
    socket.close();
}

void reply(platform::Socket& socket, const Response& response, const Options& options)
{
    if (socket.send_all(serialize(response), options.send_timeout))
        finish(socket, options);
}

void serve_connection(platform::Socket& socket, const Handler& handler, const Admit& admit, const Options& options)
{
    // Another user's process gets nothing, not even a 403: the connection closes unread.
    if (platform::peers().user_of(socket) != platform::PeerUser::Same)
        return;
    std::string buffer;
    char chunk[8 * 1024];

    Clock::time_point head_deadline = Clock::now() + options.head_timeout;
    HeadScan scan;
    std::size_t scanned = 0;
    for (;;) {
        scan = scan_head(buffer, scanned);
        if (scan.state == HeadScan::State::Complete)
            break;
        if (scan.state == HeadScan::State::Malformed)
            return reply(socket, error_response(400), options);
        if (buffer.size() > options.max_head_length)
            return reply(socket, error_response(431), options);
        scanned = buffer.size();
        milliseconds left = until(head_deadline);
        if (left.count() <= 0)
            return;
        platform::Received r = socket.receive(chunk, sizeof chunk, left);
        if (r.kind != platform::Received::Kind::Data)
            return;
        buffer.append(chunk, r.length);
    }

    ParseResult parsed = parse_head(std::string_view(buffer).substr(0, scan.length),
        HeadLimits { options.max_head_length, options.max_header_count });
    if (parsed.status != 0)
        return reply(socket, error_response(parsed.status), options);

    Request& request = parsed.request;
    std::size_t limit = options.body_limit;
    if (admit) {
        Admission verdict = admit(request);
        if (verdict.reply)
            return reply(socket, *verdict.reply, options);
        limit = std::min(limit, verdict.body_limit);
    }
    std::size_t wanted = body_length(request, limit);
    request.body = buffer.substr(scan.length, wanted);
    Clock::time_point body_deadline = Clock::now() + options.body_timeout;
    while (request.body.size() < wanted) {
        milliseconds left = until(body_deadline);
        if (left.count() <= 0)
            return;
        platform::Received r = socket.receive(chunk, std::min(sizeof chunk, wanted - request.body.size()), left);
        if (r.kind != platform::Received::Kind::Data)
            return;
        request.body.append(chunk, r.length);
    }

    Response response;
    try {
        response = handler(request);
    } catch (...) {
        response = error_response(500);
    }
    reply(socket, response, options);
}

} // namespace

struct Server::State {
    platform::Listener listener;
    Options options;
    std::uint16_t port = 0;
    // Connections being served, and the most at once since the heap was last trimmed.
    std::atomic<std::size_t> active = 0;
    std::atomic<std::size_t> peak = 0;
    std::atomic<bool> stopping = false;
    std::mutex mutex;
    std::condition_variable ended;
    bool serving = false; // guarded by mutex

    // The connection threads. One serves one connection at a time, then parks here for the
    // next, so a connection costs a hand-over instead of making and tearing down a thread.
    std::mutex pool_mutex;
    std::condition_variable pool_work;
    std::condition_variable slot_free; // a connection ended below the cap (pool_mutex)
    std::deque<platform::Socket> queue; // accepted, waiting for a parked thread (pool_mutex)
    std::size_t parked = 0;             // threads waiting on pool_work (pool_mutex)
    bool accepting = false;             // the accept loop runs (pool_mutex)
    std::condition_variable started;    // accepting set, or start()'s thread parked (pool_mutex)
    std::shared_ptr<const Handler> handler;
    std::shared_ptr<const Admit> admit;
};

Result<std::unique_ptr<Server>> Server::bind(std::uint16_t port, Options options)
{
    Result<platform::Listener> listener = platform::Listener::listen_loopback(port);
    if (!listener)
        return std::unexpected(listener.error());
    // A static file or a snapshot is a few buffers of tens of KiB allocated and freed per
    // request; they are worth keeping, not returning and mapping again each time.
    platform::keep_freed_heap(4 * 1024 * 1024);
    auto state = std::make_shared<State>();
    state->port = listener->port();
    state->listener = std::move(*listener);
    state->options = options;
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

Server::Server(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return m_state->port; }

void Server::accept_loop(const std::shared_ptr<State>& state, Handler handler, Admit admit)
{
    {
        std::lock_guard lock(state->mutex);
        if (state->stopping || state->serving)
            return;
        state->serving = true;
    }
    // Connection threads are detached and may outlive the Server; they reach the handler
    // through the state they share. Set once, before the first connection is accepted (start()
    // sets them before it starts any thread).
    if (!state->handler) {
        state->handler = std::make_shared<const Handler>(std::move(handler));
        state->admit = std::make_shared<const Admit>(std::move(admit));
    }
    {
        std::lock_guard lock(state->pool_mutex);
        state->accepting = true;
        state->started.notify_all();
    }
    while (!state->stopping) {
        {
            // At the cap, the next connection waits in the listener's backlog (the system's
            // memory, not ours) until one being served ends: a flood cannot take more threads
            // or buffers than the cap, and a burst of clients is served in turn instead of being
            // closed unanswered (which clients take for a failure, or retry at once).
            std::unique_lock lock(state->pool_mutex);
            state->slot_free.wait(lock, [&] { return state->active < state->options.max_connections || state->stopping; });
        }
        if (state->stopping)
            break;
        Result<platform::Socket> accepted = state->listener.accept();
        if (state->stopping)
            break;
        if (!accepted) {
            // Out of descriptors or memory: wait for connections to finish rather than spin.
            std::this_thread::sleep_for(milliseconds(50));
            continue;
        }
        std::size_t now_active = ++state->active;
        for (std::size_t p = state->peak; now_active > p && !state->peak.compare_exchange_weak(p, now_active);)
            ;
        {
            std::lock_guard lock(state->pool_mutex);
            // Every queued socket has a parked thread of its own to take it.
            if (state->parked > state->queue.size()) {
                state->queue.push_back(std::move(*accepted));
                state->pool_work.notify_one();
                continue;
            }
        }
        bool started = false;
        try {
            auto socket = std::make_shared<platform::Socket>(std::move(*accepted));
            started = platform::start_thread(state->options.thread_stack, [state, socket]() mutable {
                work(state, std::move(*socket));
            });
        } catch (...) {
        }
        if (!started)
            connection_ended(*state); // no thread to be had: the socket closes with the lambda
    }
    {
        // Parked threads end; a socket already handed over is still served.
        std::lock_guard lock(state->pool_mutex);
        state->pool_work.notify_all();
    }
    std::lock_guard lock(state->mutex);
    state->listener.close();
    state->serving = false;
    state->ended.notify_all();
}

void Server::work(const std::shared_ptr<State>& state, platform::Socket socket)
{
    // A thread started without a connection (start()'s) goes straight to parking.
    const bool prestarted = !socket.valid();
    for (bool first = true;; first = false) {
        if (!first || !prestarted) {
            try {
                serve_connection(socket, *state->handler, *state->admit, state->options);
            } catch (...) {
                // Out of memory or the like: the connection just closes.
            }
            socket.close();
            connection_ended(*state);
        }

        std::unique_lock lock(state->pool_mutex);
        // Parked threads serve the next burst; one idle for long ends, so an idle program
        // keeps no stacks it does not use.
        if (state->stopping || state->parked >= state->options.max_parked)
            return;
        ++state->parked;
        if (first && prestarted)
            state->started.notify_all(); // start() waits for this thread to park
        state->pool_work.wait_for(lock, state->options.thread_idle, [&] { return !state->queue.empty() || state->stopping; });
        --state->parked;
        if (state->queue.empty())
            return;
        socket = std::move(state->queue.front());
        state->queue.pop_front();
    }
}

void Server::connection_ended(State& state)
{
    // After a burst (many connections at once, each with its buffers and thread stack) the
    // allocator would keep the memory; the last connection of the burst gives it back.
    constexpr std::size_t BURST = 16;
    std::size_t left = --state.active;
    {
        // Taken so the accept loop is either before its test of `active` or already waiting.
        std::lock_guard lock(state.pool_mutex);
    }
    state.slot_free.notify_one();
    if (left == 0 && state.peak.exchange(0) >= BURST)
        platform::trim_heap();
}

void Server::serve(Handler handler, Admit admit) { accept_loop(m_state, std::move(handler), std::move(admit)); }

void Server::start(Handler handler, Admit admit)
{
    auto state = m_state;
    {
        std::lock_guard lock(state->mutex);
        if (state->stopping || state->serving || state->handler)
            return;
        state->handler = std::make_shared<const Handler>(std::move(handler));
        state->admit = std::make_shared<const Admit>(std::move(admit));
    }
    // One connection thread is made now and parks, so the first connection is handed over
    // instead of waiting for a thread to be made. Under Wine a new thread cannot start while
    // another thread loads a DLL (both need the loader's lock), and at start the launcher
    // loads shell32 to open the window right after this returns.
    try {
        (void)platform::start_thread(state->options.thread_stack, [state] { work(state, platform::Socket {}); });
    } catch (...) {
    }
    std::thread([state] { accept_loop(state, {}, {}); }).detach();
    // Returns once both run (or after a second at most: a thread that could not start does
    // not keep the caller).
    std::unique_lock lock(state->pool_mutex);
    state->started.wait_for(lock, std::chrono::seconds(1), [&] { return state->accepting && state->parked > 0; });
}

void Server::stop()
{
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    {
        std::lock_guard pool(m_state->pool_mutex);
        m_state->slot_free.notify_all();
    }
    if (!m_state->serving) {
        m_state->listener.close();
        return;
    }
    lock.unlock();
    // accept() has no portable way to be interrupted; a connection of our own wakes it.
    (void)platform::connect_loopback(m_state->port);
    lock.lock();
    m_state->ended.wait_for(lock, std::chrono::seconds(5), [this] { return !m_state->serving; });
}

} // namespace vorlix::http
