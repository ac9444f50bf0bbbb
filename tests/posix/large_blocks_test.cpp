// The one policy for big buffers: which sizes are mapped, that a mapped block is zero-filled and
// writable to its last byte, and that BulkMemory keeps or replaces its block by size.
#include <gtest/gtest.h>

#include <cstring>

#include "posix/BulkMemory.h"
#include "posix/LargeBlocks.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(LargeBlocks, MappedBlocksAreZeroFilledAndWritableToTheEnd) {
    for (const bool populate : {false, true}) {
        for (const std::size_t size : {kMiB, 3 * kMiB + 17}) {
            if (!largeblocks::IsMapped(size))
                GTEST_SKIP() << "this build keeps every block on the allocator";
            auto* block = static_cast<unsigned char*>(largeblocks::Map(size, populate));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block[0], 0);
            EXPECT_EQ(block[size / 2], 0);
            EXPECT_EQ(block[size - 1], 0);
            std::memset(block, 'x', size);
            EXPECT_EQ(block[size - 1], 'x');
            largeblocks::Unmap(block, size);
        }
    }
}

TEST(LargeBlocks, OnlyBlocksOfAMegabyteAndMoreAreMapped) {
    EXPECT_FALSE(largeblocks::IsMapped(0));
    EXPECT_FALSE(largeblocks::IsMapped(kMiB - 1));
    // Sanitizer builds map nothing; elsewhere the megabyte is the line.
    EXPECT_EQ(largeblocks::IsMapped(kMiB), largeblocks::IsMapped(100 * kMiB));
}

TEST(BulkMemory, KeepsABlockThatFitsAndReplacesOneFarTooBig) {
    struct Case {
        std::size_t first, second;
        bool sameBlock;
    };
    const Case cases[] = {
        {4 * kMiB, 4 * kMiB, true},   // the same size
        {4 * kMiB, kMiB, true},       // a quarter still counts as fitting
        {4 * kMiB, kMiB - 1, false},  // less than a quarter: given back
        {kMiB, 2 * kMiB, false},      // too small
        {100, 50, true},
    };
    for (const Case& c : cases) {
        BulkMemory memory;
        ASSERT_TRUE(memory.makeRoom(c.first));
        std::memset(memory.data(), 'a', c.first);
        const char* before = memory.data();
        ASSERT_TRUE(memory.makeRoom(c.second));
        EXPECT_GE(memory.capacity(), c.second);
        EXPECT_EQ(memory.data() == before, c.sameBlock) << c.first << " then " << c.second;
        std::memset(memory.data(), 'b', c.second);
    }
}

}  // namespace
