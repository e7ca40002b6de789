#include "platform/platform.h"

namespace vorlix::platform {

Backends& current()
{
    static Backends backends = system_backends();
    return backends;
}

void install(const Backends& b)
{
    current() = b;
}

} // namespace vorlix::platform
