#include "platform/memory.h"

#include <malloc.h>
#include <windows.h>

namespace vorlix::platform {

void trim_heap()
{
    // The C runtime's heap first (it decommits its free blocks), then the process heap.
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}

// The Windows heaps decommit only above their own threshold of freed memory; nothing to tune.
void keep_freed_heap(std::size_t) { }

} // namespace vorlix::platform
