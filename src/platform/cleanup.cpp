#include "platform/cleanup.h"

#include <atomic>

namespace vorlix::platform {

namespace detail {
Cleanup& system_cleanup();
}

namespace {
std::atomic<Cleanup*> g_installed { nullptr };
}

Cleanup& cleanup()
{
    Cleanup* c = g_installed.load();
    return c ? *c : detail::system_cleanup();
}

void install_cleanup(Cleanup* backend)
{
    g_installed.store(backend);
}

} // namespace vorlix::platform
