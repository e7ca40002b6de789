#include "platform/peer.h"

#include <atomic>

namespace vorlix::platform {

namespace detail {
Peers& system_peers();
}

namespace {
std::atomic<Peers*> g_peers { nullptr };
}

Peers& peers()
{
    Peers* p = g_peers.load();
    return p ? *p : detail::system_peers();
}

void install_peers(Peers* backend)
{
    g_peers.store(backend);
}

} // namespace vorlix::platform
