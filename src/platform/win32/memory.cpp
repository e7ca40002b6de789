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

} // namespace vorlix::platform
