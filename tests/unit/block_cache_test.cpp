// The per-thread cache of small blocks that the Windows build's operator new runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/block_cache.h"

namespace block_cache = vorlix::platform::block_cache;

namespace {

bool block_aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

// A thread of its own, so one test's kept blocks never meet another's.
template <typename F>
void on_own_thread(F f)
{
    // Joining before returning makes it safe for f to capture the caller's locals by reference.
    std::thread(f).join();
}

} // namespace

TEST(BlockCache, BlocksOfEverySizeAreUsableAndAligned)
{
    on_own_thread([] {
        // The sizes sit on both sides of 16 and of 1024, where rounding or the way a block is
        // served can change. Even 0 bytes must give a real block.
        for (std::size_t bytes : { 0u, 1u, 15u, 16u, 17u, 1000u, 1023u, 1024u, 1025u, 70000u }) {
            auto* p = static_cast<unsigned char*>(block_cache::allocate(bytes));
            ASSERT_NE(p, nullptr) << bytes;
            EXPECT_TRUE(block_aligned16(p)) << bytes;
            // Writes every requested byte, so a block handed out too small would damage its
            // neighbour.
            std::memset(p, 0xAB, bytes);
            block_cache::release(p);
        }
        block_cache::release(nullptr);
        // Adding a header to SIZE_MAX would wrap round to a tiny size, so the request must fail
        // instead.
        EXPECT_EQ(block_cache::allocate(SIZE_MAX), nullptr) << "a size that overflows the header";
    });
}

TEST(BlockCache, AFreedSmallBlockIsHandedOutAgainOnItsThreadOnly)
{
    on_own_thread([] {
        void* a = block_cache::allocate(40);
        block_cache::release(a);
        EXPECT_EQ(block_cache::kept_bytes(), 48u) << "kept in its class of 48 bytes";
        // 33 and 40 both round up to 48, so the kept block fits and leaves the cache empty.
        EXPECT_EQ(block_cache::allocate(33), a) << "same class, same block";
        EXPECT_EQ(block_cache::kept_bytes(), 0u);
        void* other = block_cache::allocate(64);
        EXPECT_NE(other, a);
        block_cache::release(other);
        // The 48-byte class is empty again while a is in use, and the kept 64-byte block must not
        // fill in for it.
        void* third = block_cache::allocate(48);
        EXPECT_NE(third, other) << "another class keeps its own blocks";
        block_cache::release(third);

        void* big = block_cache::allocate(block_cache::MAX_BYTES + 1);
        block_cache::release(big);
        // 64 from other and 48 from third; the big block adds nothing.
        EXPECT_EQ(block_cache::kept_bytes(), 64u + 48u) << "a large block goes back at once";
        block_cache::release(a);
    });
}

TEST(BlockCache, ABlockMayBeFreedOnAnotherThread)
{
    std::vector<void*> blocks;
    // Allocates 24 to 123 bytes, spread over several classes. The thread then ends while its
    // blocks are still in use, so they must outlive it.
    on_own_thread([&] {
        for (int i = 0; i < 100; ++i)
            blocks.push_back(block_cache::allocate(24 + i));
    });
    on_own_thread([&] {
        for (void* b : blocks)
            block_cache::release(b);
        // The blocks join the cache of the thread that frees them, not of the one that allocated
        // them.
        EXPECT_GT(block_cache::kept_bytes(), 0u);
        // They serve this thread's allocations now.
        void* again = block_cache::allocate(24);
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), again), blocks.end());
        block_cache::release(again);
    });
}

TEST(BlockCache, AThreadKeepsAtMostItsLimit)
{
    on_own_thread([] {
        std::vector<void*> blocks;
        // Takes twice the limit in blocks of 512 bytes, so about half of them cannot be kept when
        // freed.
        for (std::size_t kept = 0; kept < 2 * block_cache::KEPT_BYTES; kept += 512)
            blocks.push_back(block_cache::allocate(512));
        for (void* b : blocks)
            block_cache::release(b);
        EXPECT_LE(block_cache::kept_bytes(), block_cache::KEPT_BYTES);
        // Together with the check above this pins the cache to within one block of its limit: it
        // must fill up, not just stay small.
        EXPECT_GE(block_cache::kept_bytes(), block_cache::KEPT_BYTES - 512);
    });
}
