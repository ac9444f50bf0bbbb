// The local heap on the C library's allocator: blocks are plain malloc/calloc blocks, zero-filled
// when asked, and a failed allocation answers null instead of throwing, so that the program can
// go on without the block. Tests may cap the block size to make one allocation fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/FileApi.h"

namespace sys {

namespace {
std::size_t largestBlock = SIZE_MAX;
}

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
    // No object may be larger than PTRDIFF_MAX: asking for more is asking for the impossible.
    if (bytes > largestBlock || bytes > static_cast<std::size_t>(PTRDIFF_MAX))
        return nullptr;
    // A block of 0 bytes is still a block that LocalFree takes back.
    const std::size_t size = bytes == 0 ? 1 : bytes;
    return (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
}

HLOCAL LocalFree(HLOCAL block) {
    std::free(block);
    return nullptr;
}

void SetHeapLimitForTests(std::size_t bytes) {
    largestBlock = bytes;
}

}  // namespace sys
