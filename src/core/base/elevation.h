// Whether the program runs on Windows and with administrator rights, and the relaunch
// with them. Every call that reaches the system is guarded by IS_WINDOWS, so the host
// build answers each one's neutral result.
#pragma once

#include <functional>

namespace vorlix::system {

// True on Windows; every platform call is guarded by it.
bool IS_WINDOWS();

bool is_admin();
bool relaunch_as_admin();

// The operation behind POST /api/elevate: on Windows relaunch elevated, and when that was
// accepted end this process 1.5 s later with exit code 0. Off Windows false without a call.
// `exit_after` is replaced in tests; by default it ends the process at once.
bool elevate(const std::function<void()>& exit_after = {});

} // namespace vorlix::system
