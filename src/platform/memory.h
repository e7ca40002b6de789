// Handing freed heap memory back to the system. The allocator keeps what a burst of work
// freed for reuse; a long-running process that just served a burst calls this once it is
// idle again, so its footprint returns to what its steady work needs.
#pragma once

namespace vorlix::platform {

// Returns the free memory at the top of the heaps to the system where the allocator allows.
// Off glibc and Windows: does nothing.
void trim_heap();

} // namespace vorlix::platform
