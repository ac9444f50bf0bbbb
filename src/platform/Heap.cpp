// The local heap on the C library's allocator: blocks are plain malloc/calloc blocks, zero-filled
// when asked, and a failed allocation answers null instead of throwing, so that the program can
// go on without the block. Tests may cap the block size to make one allocation fail.
//
// Blocks of a megabyte and more (the text buffers of large files) come from
// largeblocks::Map: zero-filled already, in huge pages where the system has them. Such a block
// can be shared for reading (the text boxes show it without a copy); it is read-only then, and
// outlives LocalFree until its last share goes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "platform/FileApi.h"
#include "platform/TestSeams.h"
#include "platform/internal/HeapBlocks.h"
#include "posix/LargeBlocks.h"

namespace sys {

namespace {
std::size_t largestBlock = SIZE_MAX;

// A mapped block: its size, the shares that read it, and whether LocalFree let it go already.
struct MappedBlock {
    std::size_t size;
    unsigned shares = 0;
    bool freed = false;
};

// The mapped blocks, for LocalFree and ShareBlock. Never destroyed: a share may be let go
// while the program ends.
std::mutex mappedLock;
std::map<void*, MappedBlock>& MappedBlocks() {
    static auto* blocks = new std::map<void*, MappedBlock>;
    return *blocks;
}

void* MapBlock(std::size_t size) {
    void* block = largeblocks::Map(size, false);
    if (block == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> hold(mappedLock);
    MappedBlocks().emplace(block, MappedBlock{size});
    return block;
}

// Takes one holder (LocalFree, or a share) off a mapped block; the last one unmaps it.
void LetGo(std::map<void*, MappedBlock>::iterator found) {
    MappedBlock& entry = found->second;
    if (entry.shares > 0 || !entry.freed) {
        if (entry.shares == 0)
            largeblocks::SetReadOnly(found->first, entry.size, false);
        return;
    }
    void* const block = found->first;
    const std::size_t size = entry.size;
    MappedBlocks().erase(found);
    largeblocks::Unmap(block, size);
}

// True when the block was mapped (it is given back then, or when its last share goes).
bool UnmapBlock(void* block) {
    const std::lock_guard<std::mutex> hold(mappedLock);
    const auto found = MappedBlocks().find(block);
    if (found == MappedBlocks().end())
        return false;
    found->second.freed = true;
    LetGo(found);
    return true;
}
}  // namespace

bool InMappedBlock(const void* at, std::size_t size) {
    const std::lock_guard<std::mutex> hold(mappedLock);
    auto after = MappedBlocks().upper_bound(const_cast<void*>(at));
    if (after == MappedBlocks().begin())
        return false;
    const auto found = std::prev(after);
    const auto* const begin = static_cast<const char*>(found->first);
    const auto* const inside = static_cast<const char*>(at);
    return !found->second.freed && std::less_equal<const char*>()(begin, inside) &&
           static_cast<std::size_t>(inside - begin) <= found->second.size &&
           size <= found->second.size - static_cast<std::size_t>(inside - begin);
}

bool BlockIsShared(const void* at) {
    const std::lock_guard<std::mutex> hold(mappedLock);
    const auto found = MappedBlocks().find(const_cast<void*>(at));
    return found != MappedBlocks().end() && found->second.shares > 0;
}

std::shared_ptr<const char> ShareBlock(const void* at, std::size_t* size) {
    void* const block = const_cast<void*>(at);
    {
        const std::lock_guard<std::mutex> hold(mappedLock);
        const auto found = MappedBlocks().find(block);
        if (found == MappedBlocks().end() || found->second.freed)
            return nullptr;
        if (found->second.shares++ == 0)
            largeblocks::SetReadOnly(block, found->second.size, true);
        if (size != nullptr)
            *size = found->second.size;
    }
    return std::shared_ptr<const char>(static_cast<const char*>(at), [block](const char*) {
        const std::lock_guard<std::mutex> hold(mappedLock);
        const auto found = MappedBlocks().find(block);
        if (found == MappedBlocks().end())
            return;
        --found->second.shares;
        LetGo(found);
    });
}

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
