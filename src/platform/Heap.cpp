// The local heap on the C library's allocator: blocks are plain malloc/calloc blocks, zero-filled
// when asked, and a failed allocation answers null instead of throwing, so that the program can
// go on without the block. Tests may cap the block size to make one allocation fail.
//
// Blocks of a megabyte and more (the text buffers of large files) come from
// largeblocks::Map: zero-filled already, in huge pages where the system has them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/FileApi.h"
#include "platform/TestSeams.h"
#include "posix/LargeBlocks.h"

namespace sys {

namespace {
std::size_t largestBlock = SIZE_MAX;

// The mapped blocks and their sizes, for LocalFree.
std::mutex mappedLock;
std::map<void*, std::size_t>& MappedBlocks() {
    static std::map<void*, std::size_t> blocks;
    return blocks;
}

void* MapBlock(std::size_t size) {
    void* block = largeblocks::Map(size, false);
    if (block == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> hold(mappedLock);
    MappedBlocks().emplace(block, size);
    return block;
}

// True when the block was mapped (it is unmapped then).
bool UnmapBlock(void* block) {
    std::size_t size = 0;
    {
        const std::lock_guard<std::mutex> hold(mappedLock);
        const auto found = MappedBlocks().find(block);
        if (found == MappedBlocks().end())
            return false;
        size = found->second;
        MappedBlocks().erase(found);
    }
    largeblocks::Unmap(block, size);
    return true;
}
}  // namespace

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
    // No object may be larger than PTRDIFF_MAX: asking for more is asking for the impossible.
    if (bytes > largestBlock || bytes > static_cast<std::size_t>(PTRDIFF_MAX))
        return nullptr;
    if (largeblocks::IsMapped(bytes))
        return MapBlock(bytes);
    // A block of 0 bytes is still a block that LocalFree takes back.
    const std::size_t size = bytes == 0 ? 1 : bytes;
    return (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
}

HLOCAL LocalFree(HLOCAL block) {
    if (block != nullptr && UnmapBlock(block))
        return nullptr;
    std::free(block);
    return nullptr;
}

void SetHeapLimitForTests(std::size_t bytes) {
    largestBlock = bytes;
}

}  // namespace sys
