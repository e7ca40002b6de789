// The program's operator new and delete: small blocks through the per-thread cache
// (platform/block_cache.h), everything else as the C runtime gives it. Aligned forms keep the
// standard library's own pair.
#include <new>

#include "platform/block_cache.h"

namespace {

void* allocate_or_throw(std::size_t bytes)
{
    for (;;) {
        if (void* p = vorlix::platform::block_cache::allocate(bytes))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* allocate_or_null(std::size_t bytes) noexcept
{
    try {
        return allocate_or_throw(bytes);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t bytes) { return allocate_or_throw(bytes); }
void* operator new[](std::size_t bytes) { return allocate_or_throw(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate_or_null(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate_or_null(bytes); }
void operator delete(void* p) noexcept { vorlix::platform::block_cache::release(p); }
void operator delete[](void* p) noexcept { vorlix::platform::block_cache::release(p); }
void operator delete(void* p, std::size_t) noexcept { vorlix::platform::block_cache::release(p); }
void operator delete[](void* p, std::size_t) noexcept { vorlix::platform::block_cache::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { vorlix::platform::block_cache::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { vorlix::platform::block_cache::release(p); }
