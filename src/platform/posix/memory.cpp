#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorlix::platform {

void trim_heap()
{
#if defined(__GLIBC__)
    // glibc keeps freed blocks in per-thread arenas that a thread-per-connection burst
    // fills; malloc_trim releases the free pages of every arena.
    malloc_trim(0);
#endif
}

void keep_freed_heap(std::size_t bytes)
{
#if defined(__GLIBC__)
    // Fixes the trim threshold of every arena (and stops glibc from moving it on its own).
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes));
#else
    (void)bytes;
#endif
}

} // namespace vorlix::platform
