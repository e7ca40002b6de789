// A cryptographically secure random source (BCryptGenRandom on Windows, getrandom elsewhere).
#pragma once

#include <cstddef>
#include <string>

namespace vorlix::platform {

// `count` random bytes. Aborts the process if the system source fails, since nothing that
// needs secrecy (the per-run token) may go on with predictable bytes.
std::string secure_random(std::size_t count);

} // namespace vorlix::platform
