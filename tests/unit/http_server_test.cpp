// The HTTP server on real sockets: the real server on 127.0.0.1, a free port, real clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/server.h"
#include "platform/socket.h"
#include "support/fake_platform.h"

using namespace std::chrono_literals;
using namespace vorlix;
using namespace vorlix::http;
using platform::Received;

namespace {

// The server for one test, stopped when the test leaves its scope whatever happens.
class Running {
public:
    explicit Running(Handler handler, Options options = {})
    {
        auto bound = Server::bind(0, options);
        if (!bound) {
            ADD_FAILURE() << bound.error().message;
            return;
        }
        m_server = std::move(*bound);
        m_server->start(std::move(handler));
    }
    ~Running()
    {
        if (m_server)
            m_server->stop();
    }
    std::uint16_t port() const { return m_server ? m_server->port() : 0; }
    Server& server() { return *m_server; }

private:
    std::unique_ptr<Server> m_server;
};

platform::Socket connect_to(std::uint16_t port)
{
    auto s = platform::connect_loopback(port);
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().message);
    return s ? std::move(*s) : platform::Socket {};
}

struct Reply {
    std::string bytes;
    Received::Kind end = Received::Kind::Failed; // how reading ended
};

// Reads until the server closes (or 10 s of silence, which no test should reach).
Reply read_all(platform::Socket& s)
{
    Reply r;
    char chunk[64 * 1024];
    for (;;) {
        Received got = s.receive(chunk, sizeof chunk, 10s);
        if (got.kind != Received::Kind::Data) {
            r.end = got.kind;
            return r;
        }
        r.bytes.append(chunk, got.length);
    }
}

Reply exchange(std::uint16_t port, std::string_view request)
{
    platform::Socket s = connect_to(port);
    EXPECT_TRUE(s.send_all(request, 5s));
    return read_all(s);
}

Response text(std::string body)
{
    return { 200, { { "Content-Type", "text/plain" } }, std::move(body) };
}

std::string text_reply(std::string_view body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + std::string(body);
}

TEST(HttpServer, WritesReplyExactlyAndCloses)
{
    std::mutex m;
    Request seen;
    Running server([&](const Request& r) {
        std::lock_guard lock(m);
        seen = r;
        return Response { 200, { { "Content-Type", "text/plain" }, { "X-Zeta", "1" }, { "X-Alpha", "2" } }, "hello" };
    });

    Reply reply = exchange(server.port(), "GET /x?y=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Test: a\r\n\r\n");
    EXPECT_EQ(reply.bytes, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Zeta: 1\r\nX-Alpha: 2\r\n\r\nhello");
    EXPECT_EQ(reply.end, Received::Kind::Closed) << "one request per connection, closed in order";

    std::lock_guard lock(m);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/x?y=1");
    EXPECT_EQ(seen.version, "HTTP/1.1");
    ASSERT_EQ(seen.headers.size(), 2u);
    EXPECT_EQ(seen.headers[1].name, "X-Test");
}

TEST(HttpServer, AnotherUsersProcessIsClosedOnUnreadAndUnanswered)
{
    std::atomic<int> handled { 0 };
    Running server([&](const Request&) {
        ++handled;
        return text("served");
    });
    test::FakePeers peers(platform::PeerUser::Other);
    platform::Socket client = connect_to(server.port());
    (void)client.send_all("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", 5s); // may meet the close already
    Reply refused = read_all(client);
    EXPECT_EQ(refused.bytes, "") << "not even an error reply";
    EXPECT_NE(refused.end, Received::Kind::TimedOut);
    EXPECT_EQ(handled.load(), 0);
    EXPECT_EQ(peers.asked.load(), 1);

    peers.user = platform::PeerUser::Same;
    EXPECT_EQ(exchange(server.port(), "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n").bytes, text_reply("served"));
    EXPECT_EQ(handled.load(), 1);
}

TEST(HttpServer, ReadsBodyThatArrivesInPieces)
{
    Running server([](const Request& r) { return text(r.body); });
    platform::Socket s = connect_to(server.port());
    // The first piece carries part of the body with the head; the rest trickles in.
    ASSERT_TRUE(s.send_all("POST /p HTTP/1.0\r\nContent-Length: 11\r\n\r\nhel", 5s));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(s.send_all("lo ", 5s));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(s.send_all("world", 5s));
    EXPECT_EQ(read_all(s).bytes, text_reply("hello world"));
}

TEST(HttpServer, BodyLengthRules)
{
    Options options;
    options.body_limit = 4;
    Running server(
        [](const Request& r) { return text((r.bad_content_length ? "bad:" : "ok:") + r.body); }, options);
    struct Case {
        const char* request;
        const char* seen;
    };
    const Case cases[] = {
        { "POST / HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", "ok:abc" },
        { "POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123456789", "ok:0123" },
        { "POST / HTTP/1.0\r\nContent-Length: -3\r\n\r\nabc", "ok:" },
        { "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", "ok:" },
        { "POST / HTTP/1.0\r\nContent-Length: abc\r\n\r\nabc", "bad:" },
        { "POST / HTTP/1.0\r\n\r\n", "ok:" },
        { "GET / HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", "ok:" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        Reply reply = exchange(server.port(), c.request);
        EXPECT_EQ(reply.bytes, text_reply(c.seen));
        EXPECT_EQ(reply.end, Received::Kind::Closed);
    }
}

TEST(HttpServer, ReplySurvivesALargeUnreadBody)
{
    // Without the drain, closing on megabytes of unread input resets the connection, and the
    // reset can destroy the reply before the client reads it.
    Options options;
    options.body_limit = 1000;
    Running server([](const Request& r) { return text(std::to_string(r.body.size())); }, options);
    const std::string body(3'000'000, 'x');
    for (const char* method : { "GET", "POST" }) {
        SCOPED_TRACE(method);
        platform::Socket s = connect_to(server.port());
        std::string request = std::string(method) + " / HTTP/1.0\r\nContent-Length: 3000000\r\n\r\n" + body;
        ASSERT_TRUE(s.send_all(request, 5s));
        Reply reply = read_all(s);
        EXPECT_EQ(reply.bytes, text_reply(method == std::string("GET") ? "0" : "1000"));
        EXPECT_EQ(reply.end, Received::Kind::Closed);
    }
}

TEST(HttpServer, ErrorRepliesOnTheWire)
{
    Options options;
    options.head_timeout = 60s; // a reply that waited for the time-out would fail the read below
    std::atomic<int> calls = 0;
    Running server(
        [&](const Request&) -> Response {
            if (++calls == 1)
                throw std::runtime_error("route failed");
            return text("ok");
        },
        options);
    auto plain = [](int status, std::string_view reason) {
        std::string body = std::string(reason) + "\n";
        return "HTTP/1.0 " + std::to_string(status) + " " + std::string(reason)
            + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nCache-Control: no-cache\r\n\r\n" + body;
    };
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        { "GET / HTTP/1.0\r\n\r\n", plain(500, "Internal Server Error") }, // the handler throws once
        { "GET / HTTP/1.0\r\n\r\n", text_reply("ok") },
        // Answered as soon as the bare LF arrives, not when a CRLF CRLF that never comes would.
        { "GET / HTTP/1.0\nHost: x\n\n", plain(400, "Bad Request") },
        { "GET / HTTP/1.0\r\nA : b\r\n\r\n", plain(400, "Bad Request") },
        { "DELETE / HTTP/1.0\r\n\r\n", plain(501, "Not Implemented") },
        { "GET / HTTP/1.0\r\nX: " + std::string(20'000, 'a'), plain(431, "Request Header Fields Too Large") },
        { "GET / HTTP/1.0\r\nX: " + std::string(20'000, 'a') + "\r\n\r\n", plain(431, "Request Header Fields Too Large") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        Reply reply = exchange(server.port(), c.request);
        EXPECT_EQ(reply.bytes, c.reply);
        EXPECT_EQ(reply.end, Received::Kind::Closed);
    }
    EXPECT_EQ(calls, 2) << "malformed requests never reach the handler";
}

TEST(HttpServer, SilentClientIsCutOffWithoutReply)
{
    Options options;
    options.head_timeout = 200ms;
    Running server([](const Request&) { return text("ok"); }, options);

    platform::Socket silent = connect_to(server.port());
    // Meanwhile the server still answers others: each connection has its own thread.
    EXPECT_EQ(exchange(server.port(), "GET / HTTP/1.0\r\n\r\n").bytes, text_reply("ok"));
    Reply reply = read_all(silent);
    EXPECT_EQ(reply.bytes, "");
    EXPECT_EQ(reply.end, Received::Kind::Closed);
}

TEST(HttpServer, HeadTimeOutCoversTheWholeHead)
{
    // A client that keeps sending one header byte at a time never lets a single read time out;
    // only a deadline for the whole head stops it.
    Options options;
    options.head_timeout = 300ms;
    Running server([](const Request&) { return text("ok"); }, options);
    platform::Socket s = connect_to(server.port());
    ASSERT_TRUE(s.send_all("GET / HTTP/1.0\r\nX-Drip: ", 1s));
    bool cut = false;
    char byte;
    for (int i = 0; i < 100 && !cut; ++i) { // 100 x 50 ms = 5 s, far past the deadline
        if (!s.send_all("a", 1s))
            cut = true;
        Received got = s.receive(&byte, 1, 50ms);
        if (got.kind == Received::Kind::Closed || got.kind == Received::Kind::Failed)
            cut = true;
        EXPECT_NE(got.kind, Received::Kind::Data) << "no reply on a time-out";
    }
    EXPECT_TRUE(cut);
}

TEST(HttpServer, ClientLeavingMidReplyDoesNotHurtTheServer)
{
    Running server([](const Request& r) { return text(r.target == "/big" ? std::string(16 << 20, 'x') : "still here"); });
    for (int i = 0; i < 3; ++i) {
        platform::Socket s = connect_to(server.port());
        ASSERT_TRUE(s.send_all("GET /big HTTP/1.0\r\n\r\n", 1s));
        char chunk[1024];
        EXPECT_EQ(s.receive(chunk, sizeof chunk, 5s).kind, Received::Kind::Data);
        // Closing with most of the reply unread answers the server's data with a reset: its
        // send fails mid-reply, and it has to drop the connection quietly and carry on.
    }
    EXPECT_EQ(exchange(server.port(), "GET / HTTP/1.0\r\n\r\n").bytes, text_reply("still here"));
}

TEST(HttpServer, PortInUseIsReportedAndStopFreesIt)
{
    auto first = Server::bind(0);
    ASSERT_TRUE(first.has_value());
    std::uint16_t port = (*first)->port();
    EXPECT_NE(port, 0);

    auto second = Server::bind(port);
    ASSERT_FALSE(second.has_value());
    EXPECT_NE(second.error().code, 0);

    (*first)->start([](const Request&) { return text("ok"); });
    EXPECT_EQ(exchange(port, "GET / HTTP/1.0\r\n\r\n").bytes, text_reply("ok"));
    (*first)->stop();
    EXPECT_FALSE(platform::connect_loopback(port).has_value()) << "nothing listens after stop";
    EXPECT_TRUE(Server::bind(port).has_value()) << "the port can be taken again";
}

} // namespace

TEST(HttpServer, TheAdmissionCheckAnswersFromTheHeadAlone)
{
    std::atomic<int> handled { 0 };
    auto bound = Server::bind(0);
    ASSERT_TRUE(bound);
    auto& srv = *bound;
    srv->start(
        [&](const Request& r) {
            ++handled;
            return text(r.body);
        },
        [](const Request& head) {
            if (head.target == "/deny")
                return Admission { Response { 403, { { "Content-Type", "text/plain" } }, "no" }, 0 };
            return Admission { std::nullopt, 4 };
        });
    // The client announces a large body and sends none of it: the refusal must not wait.
    platform::Socket s = connect_to(srv->port());
    ASSERT_TRUE(s.send_all("POST /deny HTTP/1.0\r\nContent-Length: 1500000\r\n\r\n", 5s));
    auto started = std::chrono::steady_clock::now();
    Reply refused = read_all(s);
    EXPECT_EQ(refused.bytes, "HTTP/1.0 403 Forbidden\r\nContent-Type: text/plain\r\n\r\nno");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "not after the body's time-out";

    EXPECT_EQ(exchange(srv->port(), "POST /ok HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123456789").bytes, text_reply("0123"))
        << "the admission lowers the body limit";
    EXPECT_EQ(handled.load(), 1);
    srv->stop();
}

TEST(HttpServer, TheWholeBodyHasOneDeadline)
{
    Options options;
    options.body_timeout = 400ms;
    Running server([](const Request& r) { return text(r.body); }, options);
    platform::Socket s = connect_to(server.port());
    ASSERT_TRUE(s.send_all("POST /p HTTP/1.0\r\nContent-Length: 100\r\n\r\n", 5s));
    // One byte every 100 ms would keep a per-read time-out waiting for ten seconds.
    std::atomic<bool> stop { false };
    std::thread drip([&] {
        for (int i = 0; i < 100 && !stop; ++i) {
            if (!s.send_all("x", 1s))
                break;
            std::this_thread::sleep_for(100ms);
        }
    });
    auto started = std::chrono::steady_clock::now();
    char chunk[256];
    Received r = s.receive(chunk, sizeof chunk, 8s);
    auto took = std::chrono::steady_clock::now() - started;
    stop = true;
    drip.join();
    EXPECT_NE(r.kind, Received::Kind::Data) << "closed without a reply";
    EXPECT_LT(took, 4s);
}

TEST(HttpServer, ConnectionsBeyondTheCapWaitTheirTurn)
{
    Options options;
    options.max_connections = 2;
    std::atomic<int> handled { 0 };
    Running server([&](const Request&) {
        ++handled;
        return text("ok");
    }, options);
    platform::Socket idle1 = connect_to(server.port());
    platform::Socket idle2 = connect_to(server.port());
    std::this_thread::sleep_for(100ms); // both accepted and waiting for their heads
    platform::Socket third = connect_to(server.port());
    ASSERT_TRUE(third.send_all("GET / HTTP/1.0\r\n\r\n", 5s));
    char chunk[64];
    EXPECT_EQ(third.receive(chunk, sizeof chunk, 300ms).kind, Received::Kind::TimedOut)
        << "neither served nor closed while the cap is taken";
    EXPECT_EQ(handled.load(), 0);

    idle1.close(); // frees one place: the waiting connection is served
    Reply r = read_all(third);
    EXPECT_EQ(r.bytes, text_reply("ok"));
    EXPECT_EQ(r.end, Received::Kind::Closed);

    // Still two at once at most: the second idle one holds a place, the next request gets the other.
    EXPECT_EQ(exchange(server.port(), "GET / HTTP/1.0\r\n\r\n").bytes, text_reply("ok"));
}

TEST(HttpServer, StopEndsAnAcceptLoopWaitingAtTheCap)
{
    Options options;
    options.max_connections = 1;
    auto bound = Server::bind(0, options);
    ASSERT_TRUE(bound.has_value());
    auto& server = **bound;
    server.start([](const Request&) { return text("ok"); });
    platform::Socket idle = connect_to(server.port());
    std::this_thread::sleep_for(100ms);
    auto started = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "not the stop's own time limit";
    EXPECT_FALSE(platform::connect_loopback(server.port()).has_value()) << "the listener is closed";
}

// How many connections the thread serving the current one has served, this one included.
thread_local int served_on_this_thread = 0;

TEST(HttpServer, ThreadsGrowForParallelConnectionsAndAreReusedAfterwards)
{
    constexpr int PARALLEL = 8;
    std::mutex mutex;
    std::condition_variable all_in;
    int inside = 0;
    int most_on_one_thread = 0;
    Running server([&](const Request& r) {
        std::unique_lock lock(mutex);
        most_on_one_thread = std::max(most_on_one_thread, ++served_on_this_thread);
        if (r.target == "/wait") {
            // Answers only once every parallel request is inside: each needs a thread of its own.
            ++inside;
            all_in.notify_all();
            if (!all_in.wait_for(lock, 5s, [&] { return inside == PARALLEL; }))
                return text("alone");
        }
        return text("ok");
    });
    std::vector<std::thread> clients;
    std::vector<std::string> answers(PARALLEL);
    for (int i = 0; i < PARALLEL; ++i)
        clients.emplace_back([&, i] { answers[i] = exchange(server.port(), "GET /wait HTTP/1.0\r\n\r\n").bytes; });
    for (auto& c : clients)
        c.join();
    for (const auto& a : answers)
        EXPECT_EQ(a, text_reply("ok"));

    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(exchange(server.port(), "GET / HTTP/1.0\r\n\r\n").bytes, text_reply("ok"));
    std::lock_guard lock(mutex);
    EXPECT_GT(most_on_one_thread, 1) << "a parked thread serves the next connection";
}

TEST(HttpServer, AThreadNotParkedOrIdleTooLongIsNotReused)
{
    struct Case {
        const char* name;
        std::size_t max_parked;
        std::chrono::milliseconds idle, pause;
    };
    for (const Case& c : { Case { "no parking", 0, 30s, 0ms }, Case { "idle too long", 8, 20ms, 200ms } }) {
        Options options;
        options.max_parked = c.max_parked;
        options.thread_idle = c.idle;
        std::atomic<int> most = 0;
        Running server([&](const Request&) {
            int n = ++served_on_this_thread;
            for (int m = most; n > m && !most.compare_exchange_weak(m, n);)
                ;
            return text("ok");
        }, options);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(exchange(server.port(), "GET / HTTP/1.0\r\n\r\n").bytes, text_reply("ok")) << c.name;
            std::this_thread::sleep_for(c.pause);
        }
        EXPECT_EQ(most, 1) << c.name;
    }
}
