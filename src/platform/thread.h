// Threads with a stack size of the caller's choosing. The standard library's threads take the
// system default (8 MiB of address space on Linux, 1 MiB committed-on-demand on Windows), and a
// server that makes one per connection pays for mapping and unmapping it every time; a small
// stack sized for the deepest work the thread does costs a fraction of that.
#pragma once

#include <cstddef>
#include <functional>

namespace vorlix::platform {

// Runs `body` on a new detached thread whose stack is `stack_bytes` (rounded up to what the
// system allows). False when no thread could be made; `body` has then not run.
// `body` must not throw: an exception leaving it ends the process.
bool start_thread(std::size_t stack_bytes, std::function<void()> body);

} // namespace vorlix::platform
