// Small blocks kept per thread for reuse, in front of the C runtime's allocator. The Windows
// build's operator new and delete go through it (win32/new.cpp): under Wine every malloc and
// free of every thread takes the heap's one lock, and request threads that each make thousands
// of small allocations spent more time handing that lock around than working (eight threads
// allocating at once took thirty times as long as one thread doing an eighth of the work).
// A block freed on a thread goes to that thread's free list of its size class and is handed out
// again by the next allocation of that class on the same thread, without any lock.
//
// Every block carries a 16-byte header naming its class, so a block may be freed on any thread.
// Blocks above MAX_BYTES, and frees beyond a thread's KEPT_BYTES, go straight to the C runtime.
// A thread's blocks go back to the C runtime when the thread ends.
#pragma once

#include <cstddef>

namespace vorlix::platform::block_cache {

constexpr std::size_t GRANULE = 16;          // classes are multiples of this (and the header)
constexpr std::size_t MAX_BYTES = 1024;      // larger blocks are not kept
constexpr std::size_t KEPT_BYTES = 1 << 20;  // at most this much kept per thread

// `bytes` of memory aligned to 16, or nullptr when the C runtime has none.
void* allocate(std::size_t bytes) noexcept;
// Takes a block from allocate() back (null is ignored), on any thread.
void release(void* block) noexcept;
// The bytes this thread keeps for reuse now (for tests).
std::size_t kept_bytes() noexcept;

} // namespace vorlix::platform::block_cache
