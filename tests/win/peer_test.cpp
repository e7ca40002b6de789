// The peer check against Wine's TCP table. Wine 8 lists loopback connections but names no
// owning process (0 in every row), so what runs here is the lookup by port: a connection in
// the table is let through, and so is one whose client end has already closed.
#include "core/system.h"
#include "platform/peer.h"
#include "platform/socket.h"
#include "win_support.h"

using namespace vorlix;

TEST(WinPeer, OwnLoopbackConnectionIsTheSameUsers)
{
    auto listener = platform::Listener::listen_loopback(0);
    ASSERT_TRUE(listener.has_value());
    auto client = platform::connect_loopback(listener->port());
    ASSERT_TRUE(client.has_value());
    auto accepted = listener->accept();
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->local_port(), listener->port());
    EXPECT_EQ(accepted->peer_port(), client->local_port());
    EXPECT_EQ(platform::peers().user_of(*accepted), platform::PeerUser::Same);

    platform::Socket none;
    EXPECT_EQ(platform::peers().user_of(none), platform::PeerUser::Other) << "no peer, no service";
}

// A client that sent its request and closed (a window's goodbye while the browser closes) cannot
// read a reply; it is served rather than refused for its row being gone.
TEST(WinPeer, ClientThatAlreadyClosedIsServed)
{
    auto listener = platform::Listener::listen_loopback(0);
    ASSERT_TRUE(listener.has_value());
    auto client = platform::connect_loopback(listener->port());
    ASSERT_TRUE(client.has_value());
    auto accepted = listener->accept();
    ASSERT_TRUE(accepted.has_value());
    client->close();
    EXPECT_EQ(platform::peers().user_of(*accepted), platform::PeerUser::Same);
}
