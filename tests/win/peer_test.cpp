// The peer check under Wine. Wine 8 lists loopback connections but names no owning process (0
// in every row), so the check does not read the table there and lets every connection through:
// one still open, and one whose client end has already closed.
#include "platform/peer.h"
#include "platform/socket.h"
#include "win_support.h"

using namespace vorlix;

namespace {

// A loopback connection: our listener, a client of it, and the accepted end.
struct Connection {
    platform::Listener listener;
    platform::Socket client, accepted;
};

Connection connection()
{
    Connection c;
    auto listener = platform::Listener::listen_loopback(0);
    if (!listener) {
        ADD_FAILURE() << "no loopback listener";
        return c;
    }
    auto client = platform::connect_loopback(listener->port());
    auto accepted = client ? listener->accept() : decltype(listener->accept()) {};
    if (!client || !accepted) {
        ADD_FAILURE() << "no loopback connection";
        return c;
    }
    c.listener = std::move(*listener);
    c.client = std::move(*client);
    c.accepted = std::move(*accepted);
    return c;
}

} // namespace

TEST(WinPeer, OwnLoopbackConnectionIsTheSameUsers)
{
    auto c = connection();
    EXPECT_EQ(c.accepted.local_port(), c.listener.port());
    EXPECT_EQ(c.accepted.peer_port(), c.client.local_port());
    EXPECT_EQ(platform::peers().user_of(c.accepted), platform::PeerUser::Same);

    platform::Socket none;
    EXPECT_EQ(platform::peers().user_of(none), platform::PeerUser::Other) << "no peer, no service";
}

// A client that sent its request and closed (a window's goodbye while the browser closes) cannot
// read a reply; it is served rather than refused for its row being gone.
TEST(WinPeer, ClientThatAlreadyClosedIsServed)
{
    auto c = connection();
    c.client.close();
    EXPECT_EQ(platform::peers().user_of(c.accepted), platform::PeerUser::Same);
}
