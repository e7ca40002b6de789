// Handing freed heap memory back to the system. The allocator keeps what a burst of work
// freed for reuse; a long-running process that just served a burst calls this once it is
// idle again, so its footprint returns to what its steady work needs.
#pragma once

#include <cstddef>

namespace vorlix::platform {

// Returns the free memory at the top of the heaps to the system where the allocator allows.
// Off glibc and Windows: does nothing.
void trim_heap();

// Lets the allocator keep up to `bytes` of freed memory at the top of each heap for reuse,
// instead of handing it back to the system on every large free. A server whose requests each
// allocate and free a few large buffers otherwise pays a system call and a TLB flush of every
// processor per request; trim_heap() still gives the memory back once a burst is over.
void keep_freed_heap(std::size_t bytes);

} // namespace vorlix::platform
