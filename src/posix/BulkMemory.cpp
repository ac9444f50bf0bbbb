// Large blocks come from largeblocks::Map, populated in one call because the viewer writes them
// whole at once, or from largeblocks::Reserve where only part of a bound is written; small ones
// from the allocator.
#include "posix/BulkMemory.h"

#include <cstdlib>
#include <functional>
#include <utility>

#include "posix/LargeBlocks.h"

BulkMemory::BulkMemory(BulkMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

BulkMemory& BulkMemory::operator=(BulkMemory&& other) noexcept {
    // A self-move must skip release(), which would otherwise free the very block that is about to
    // be taken back from `other`.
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
    // mapped_ chooses how the block is given back; Unmap gets capacity_, which take set to exactly
    // the size that was mapped.
    if (mapped_)
        largeblocks::Unmap(data_, capacity_);
    else
        std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
}

bool BulkMemory::makeRoom(std::size_t size) {
    return take(size, true);
}

bool BulkMemory::reserve(std::size_t size) {
    return take(size, false);
}

bool BulkMemory::take(std::size_t size, bool populate) {
    // The block is kept when the size is between a quarter of capacity and all of it: with
    // capacity 1000, size 300 passes (250 ≤ 300) but size 200 does not. Size 0 on an empty block
    // also returns here.
    if (size <= capacity_ && capacity_ / 4 <= size)
        return true;
    release();
    // After release, a zero size holds no memory and still counts as success.
    if (size == 0)
        return true;
    if (largeblocks::IsMapped(size)) {
        data_ = static_cast<char*>(populate ? largeblocks::Map(size, true)
                                            : largeblocks::Reserve(size));
        if (data_ == nullptr)
            return false;
        capacity_ = size;
        mapped_ = true;
        return true;
    }
    data_ = static_cast<char*>(std::malloc(size));
    if (data_ == nullptr)
        return false;
    capacity_ = size;
    return true;
}

bool BulkMemory::overlaps(const char* at, std::size_t size) const {
    if (data_ == nullptr || size == 0)
        return false;
    // std::less orders pointers from unrelated blocks, where a plain < comparison would be
    // unspecified.
    const std::less<const char*> before;
    return before(at, data_ + capacity_) && before(data_, at + size);
}
