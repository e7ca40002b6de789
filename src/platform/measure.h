// What the benchmarks measure the PC with: the system's SHA-256, the processor count and
// clock, and sequential file transfers that go past the file cache, so that a disk figure
// is the disk's and not the memory's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vorlix::platform {

// SHA-256 of `size` bytes by the system's implementation (BCrypt on Windows, libcrypto
// elsewhere), so that its speed is the speed every program on the PC gets.
std::array<unsigned char, 32> sha256(const void* data, std::size_t size);

// Logical processors; 0 when the system does not tell.
unsigned logical_processors();

// The current processor clock in MHz; nullopt when the system does not tell.
std::optional<double> cpu_mhz();

// Writes `count` copies of `block` to a new file at `path` with the file cache out of the
// way (unbuffered and written through), flushing to the disk before it returns. `after`
// runs after each write with its index from 0.
Status write_unbuffered(const std::string& path, std::string_view block, std::size_t count,
    const std::function<void(std::size_t index)>& after);

// Reads the file at `path` from start to end in `chunk`-byte requests past the file cache
// into one page-aligned buffer, until a read fails or gives 0 bytes. `after` runs after
// each read with the bytes read so far. The bytes read.
Result<std::uint64_t> read_uncached(const std::string& path, std::size_t chunk,
    const std::function<void(std::uint64_t bytes)>& after);

} // namespace vorlix::platform
