// Large blocks are mapped anonymously, asked for huge pages and populated in one call; where the
// system does not offer that, the pages simply come in as they are first written.
#include "posix/BulkMemory.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

}  // namespace

BulkMemory::BulkMemory(BulkMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

BulkMemory& BulkMemory::operator=(BulkMemory&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

BulkMemory::~BulkMemory() {
    release();
}

void BulkMemory::release() {
#if defined(__linux__)
    if (mapped_)
        munmap(data_, capacity_);
#endif
    if (!mapped_)
        std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
}

bool BulkMemory::makeRoom(std::size_t size) {
    if (size <= capacity_ && capacity_ / 4 <= size)
        return true;
    release();
    if (size == 0)
        return true;
#if defined(__linux__)
    if (size >= kMappedFrom) {
        void* block =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return false;
        // Both are hints: a system without them still gives the pages on first write. Only a
        // lack of memory while populating is a failure.
        madvise(block, size, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
        if (madvise(block, size, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM) {
            munmap(block, size);
            return false;
        }
#endif
        data_ = static_cast<char*>(block);
        capacity_ = size;
        mapped_ = true;
        return true;
    }
#endif
    data_ = static_cast<char*>(std::malloc(size));
    if (data_ == nullptr)
        return false;
    capacity_ = size;
    return true;
}

bool BulkMemory::overlaps(const char* at, std::size_t size) const {
    if (data_ == nullptr || size == 0)
        return false;
    const std::less<const char*> before;
    return before(at, data_ + capacity_) && before(data_, at + size);
}
