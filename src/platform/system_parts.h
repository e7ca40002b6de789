// Internal: each backend (win32/ or posix/) defines one instance per facility; the
// backend's backends.cpp puts them together for `system_backends`.
#pragma once

#include "platform/platform.h"

namespace vorlix::platform::detail {

Host& system_host();
Registry& system_registry();
Processes& system_processes();
Shell& system_shell();
Files& system_files();
SystemInfo& system_sysinfo();

} // namespace vorlix::platform::detail
