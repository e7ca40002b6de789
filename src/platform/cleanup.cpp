#include "platform/cleanup.h"

#include <atomic>

namespace vorlix::platform {

namespace detail {
Cleanup& system_cleanup();
}

namespace {
std::atomic<Cleanup*> g_cleanup { nullptr };
}

Cleanup& cleanup()
{
    Cleanup* c = g_cleanup.load();
    return c ? *c : detail::system_cleanup();
}

void install_cleanup(Cleanup* backend)
{
    g_cleanup.store(backend);
}

} // namespace vorlix::platform
