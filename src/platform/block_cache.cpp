#include "platform/block_cache.h"

#include <cstdint>
#include <cstdlib>

#include "platform/thread.h"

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

struct Lists {
    FreeBlock* head[CLASSES + 1];
    std::size_t kept;
};

// A thread's lists, made from the C runtime by its first kept block (a plain pointer, so it is
// valid for as long as the thread runs code). CLOSED once the thread has ended its lists: frees
// after that, in the thread's last moments, go straight to the C runtime.
Lists closed_lists {};
Lists* const CLOSED = &closed_lists;
thread_local Lists* t_lists = nullptr;

void end_thread(void* raw)
{
    auto* lists = static_cast<Lists*>(raw);
    for (FreeBlock*& head : lists->head)
        while (head) {
            FreeBlock* next = head->next;
            std::free(reinterpret_cast<Header*>(head) - 1);
            head = next;
        }
    t_lists = CLOSED;
    std::free(lists);
}

// The thread's lists, made on first use; nullptr when the thread has ended them or none could
// be made.
Lists* lists_to_keep_in()
{
    Lists* lists = t_lists;
    if (lists == CLOSED)
        return nullptr;
    if (!lists) {
        lists = static_cast<Lists*>(std::calloc(1, sizeof(Lists)));
        if (!lists)
            return nullptr;
        t_lists = lists;
        at_thread_end(end_thread, lists);
    }
    return lists;
}

} // namespace

void* allocate(std::size_t bytes) noexcept
{
    std::size_t size_class = bytes == 0 ? 1 : (bytes + GRANULE - 1) / GRANULE;
    if (bytes <= MAX_BYTES) {
        Lists* lists = t_lists;
        if (lists && lists != CLOSED)
            if (FreeBlock* block = lists->head[size_class]) {
                lists->head[size_class] = block->next;
                lists->kept -= size_class * GRANULE;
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
    std::size_t bytes = size_class * GRANULE;
    Lists* lists = size_class == UNKEPT ? nullptr : lists_to_keep_in();
    if (!lists || lists->kept + bytes > KEPT_BYTES) {
        std::free(header);
        return;
    }
    auto* free_block = static_cast<FreeBlock*>(block);
    free_block->next = lists->head[size_class];
    lists->head[size_class] = free_block;
    lists->kept += bytes;
}

std::size_t kept_bytes() noexcept
{
    Lists* lists = t_lists;
    return lists && lists != CLOSED ? lists->kept : 0;
}

} // namespace vorlix::platform::block_cache
