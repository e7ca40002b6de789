#include "platform/block_cache.h"

#include <cstdint>
#include <cstdlib>

namespace vorlix::platform::block_cache {

namespace {

constexpr std::size_t CLASSES = MAX_BYTES / GRANULE;
// The header's class value of a block that is never kept.
constexpr std::size_t UNKEPT = 0;

struct alignas(16) Header {
    std::size_t size_class; // 1..CLASSES: a block of size_class * GRANULE bytes; UNKEPT: larger
    std::size_t unused;
};
static_assert(sizeof(Header) == GRANULE);

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so it stays usable while the thread's destructors run; `closed` is set once its
// blocks have gone back, and later frees on the thread go straight to the C runtime.
struct Lists {
    FreeBlock* head[CLASSES + 1];
    std::size_t kept;
    bool armed;  // the thread's flush is registered
    bool closed;
};

thread_local Lists t_lists {};

// Gives the thread's blocks back when it ends. Registered with the thread's first kept block.
struct Flush {
    bool registered = false;
    ~Flush()
    {
        Lists& lists = t_lists;
        lists.closed = true;
        for (FreeBlock*& head : lists.head)
            while (head) {
                FreeBlock* next = head->next;
                std::free(reinterpret_cast<Header*>(head) - 1);
                head = next;
            }
        lists.kept = 0;
    }
};

thread_local Flush t_flush;

} // namespace

void* allocate(std::size_t bytes) noexcept
{
    std::size_t size_class = bytes == 0 ? 1 : (bytes + GRANULE - 1) / GRANULE;
    if (bytes <= MAX_BYTES) {
        Lists& lists = t_lists;
        if (FreeBlock* block = lists.head[size_class]) {
            lists.head[size_class] = block->next;
            lists.kept -= size_class * GRANULE;
            return block;
        }
    } else {
        size_class = UNKEPT;
        if (bytes > SIZE_MAX - sizeof(Header))
            return nullptr;
    }
    std::size_t payload = size_class == UNKEPT ? bytes : size_class * GRANULE;
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + payload));
    if (!header)
        return nullptr;
    header->size_class = size_class;
    return header + 1;
}

void release(void* block) noexcept
{
    if (!block)
        return;
    Header* header = static_cast<Header*>(block) - 1;
    std::size_t size_class = header->size_class;
    Lists& lists = t_lists;
    std::size_t bytes = size_class * GRANULE;
    if (size_class == UNKEPT || lists.closed || lists.kept + bytes > KEPT_BYTES) {
        std::free(header);
        return;
    }
    if (!lists.armed) {
        lists.armed = true;
        t_flush.registered = true; // first use: the flush runs when the thread ends
    }
    auto* free_block = static_cast<FreeBlock*>(block);
    free_block->next = lists.head[size_class];
    lists.head[size_class] = free_block;
    lists.kept += bytes;
}

std::size_t kept_bytes() noexcept { return t_lists.kept; }

} // namespace vorlix::platform::block_cache
