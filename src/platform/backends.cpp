#include "platform/system_parts.h"

namespace vorlix::platform {

Backends system_backends()
{
    return { &detail::system_host(), &detail::system_registry(), &detail::system_processes(), &detail::system_shell(),
        &detail::system_files(), &detail::system_sysinfo() };
}

} // namespace vorlix::platform
