// The platform layer: the only code that calls the operating system for platform work.
// Each facility is an interface; the build picks the backend (win32/ or posix/), and the
// tests install a fake. Callers reach a facility through the accessors below.
#pragma once

#include "platform/files.h"
#include "platform/host.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"

namespace vorlix::platform {

struct Backends {
    Host* host = nullptr;
    Registry* registry = nullptr;
    Processes* processes = nullptr;
    Shell* shell = nullptr;
    Files* files = nullptr;
    SystemInfo* sysinfo = nullptr;
};

// The backends of the system this build is for (defined by win32/ or posix/).
Backends system_backends();

// The backends in use. Tests replace them with `install` before starting threads.
Backends& current();
void install(const Backends&);

inline Host& host() { return *current().host; }
inline Registry& registry() { return *current().registry; }
inline Processes& processes() { return *current().processes; }
inline Shell& shell() { return *current().shell; }
inline Files& files() { return *current().files; }
inline SystemInfo& sysinfo() { return *current().sysinfo; }

} // namespace vorlix::platform
