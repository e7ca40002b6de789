#include "platform/peer.h"

#include <atomic>

namespace vorlix::platform {

namespace detail {
Peers& system_peers();
}

namespace {
std::atomic<Peers*> g_installed { nullptr };
}

Peers& peers()
{
    Peers* p = g_installed.load();
    return p ? *p : detail::system_peers();
}

void install_peers(Peers* backend)
{
    g_installed.store(backend);
}

} // namespace vorlix::platform
