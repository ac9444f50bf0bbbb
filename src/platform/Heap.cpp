// The local heap on the C library's allocator: blocks are plain malloc/calloc blocks, zero-filled
// when asked, and a failed allocation answers null instead of throwing, so that the program can
// go on without the block. Tests may cap the block size to make one allocation fail.
//
// Blocks of many megabytes (the text buffers of large files) are mapped straight from the system
// and asked for huge pages instead: a fresh mapping is zero-filled already, and its first touch
// faults once per huge page instead of once per small page, which on a virtual machine is the
// larger part of loading and converting a file of a hundred megabytes. Sanitizer builds keep every
// block on the allocator, where the sanitizer watches it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/FileApi.h"

#if defined(__SANITIZE_ADDRESS__)
#define VYN_HEAP_MAPS_LARGE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VYN_HEAP_MAPS_LARGE_BLOCKS 0
#endif
#endif
#if !defined(VYN_HEAP_MAPS_LARGE_BLOCKS) && defined(__linux__)
#define VYN_HEAP_MAPS_LARGE_BLOCKS 1
#elif !defined(VYN_HEAP_MAPS_LARGE_BLOCKS)
#define VYN_HEAP_MAPS_LARGE_BLOCKS 0
#endif

namespace sys {

namespace {
std::size_t largestBlock = SIZE_MAX;

#if VYN_HEAP_MAPS_LARGE_BLOCKS
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

// The mapped blocks and their sizes, for LocalFree.
std::mutex mappedLock;
std::map<void*, std::size_t>& MappedBlocks() {
    static std::map<void*, std::size_t> blocks;
    return blocks;
}

void* MapBlock(std::size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the pages are simply small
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
    munmap(block, size);
    return true;
}
#endif
}  // namespace

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
    // No object may be larger than PTRDIFF_MAX: asking for more is asking for the impossible.
    if (bytes > largestBlock || bytes > static_cast<std::size_t>(PTRDIFF_MAX))
        return nullptr;
#if VYN_HEAP_MAPS_LARGE_BLOCKS
    if (bytes >= kMappedFrom)
        return MapBlock(bytes);
#endif
    // A block of 0 bytes is still a block that LocalFree takes back.
    const std::size_t size = bytes == 0 ? 1 : bytes;
    return (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
}

HLOCAL LocalFree(HLOCAL block) {
#if VYN_HEAP_MAPS_LARGE_BLOCKS
    if (block != nullptr && UnmapBlock(block))
        return nullptr;
#endif
    std::free(block);
    return nullptr;
}

void SetHeapLimitForTests(std::size_t bytes) {
    largestBlock = bytes;
}

}  // namespace sys
