// Mapping large blocks: anonymous private memory, a huge-page hint, and optionally every page
// populated in one call.
#include "posix/LargeBlocks.h"

#include <cerrno>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC marks AddressSanitizer builds with __SANITIZE_ADDRESS__; Clang answers through
// __has_feature, which covers the memory sanitizer too.
#define VYN_MAPS_LARGE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VYN_MAPS_LARGE_BLOCKS 0
#endif
#endif
#if !defined(VYN_MAPS_LARGE_BLOCKS) && defined(__linux__)
// Only Linux maps blocks; elsewhere IsMapped is always false and Map and Reserve return null.
#define VYN_MAPS_LARGE_BLOCKS 1
#elif !defined(VYN_MAPS_LARGE_BLOCKS)
#define VYN_MAPS_LARGE_BLOCKS 0
#endif

namespace largeblocks {

namespace {
// Blocks of 1 MiB (1048576 bytes) and more are mapped.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
}  // namespace

bool IsMapped(std::size_t size) {
    return VYN_MAPS_LARGE_BLOCKS != 0 && size >= kMappedFrom;
}

void* Map(std::size_t size, bool populate) {
#if VYN_MAPS_LARGE_BLOCKS
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the pages are simply small
#if defined(MADV_POPULATE_WRITE)
    // Only ENOMEM fails the call; any other error from populating leaves the block mapped and
    // returned, its pages made present on first touch.
    if (populate && madvise(block, size, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM) {
        munmap(block, size);
        return nullptr;
    }
#endif
    (void)populate;
    return block;
#else
    (void)size;
    (void)populate;
    return nullptr;
#endif
}

void* Reserve(std::size_t size) {
#if VYN_MAPS_LARGE_BLOCKS
    // MAP_NORESERVE asks the system not to set memory aside for the whole size; pages appear only
    // as they are written.
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    madvise(block, size, MADV_HUGEPAGE);
    return block;
#else
    (void)size;
    return nullptr;
#endif
}

void Populate(void* at, std::size_t size) {
#if VYN_MAPS_LARGE_BLOCKS && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // begin rounds up and end rounds down to page bounds: with 4096-byte pages, at 5000 and size
    // 10000 give 8192 and 12288, so exactly one whole page is populated.
    const auto begin = (reinterpret_cast<std::uintptr_t>(at) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(at) + size) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)size;
#endif
}

void SetReadOnly(void* block, std::size_t size, bool readOnly) {
#if VYN_MAPS_LARGE_BLOCKS
    // Both settings keep reading allowed; only writing is switched off or on.
    mprotect(block, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE);
#else
    (void)block;
    (void)size;
    (void)readOnly;
#endif
}

void Unmap(void* block, std::size_t size) {
#if VYN_MAPS_LARGE_BLOCKS
    munmap(block, size);
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace largeblocks
