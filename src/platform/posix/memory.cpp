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

} // namespace vorlix::platform
