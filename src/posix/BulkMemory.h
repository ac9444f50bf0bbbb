// Memory for the text viewer's large arrays (the bytes and the line index). Large blocks come
// straight from the system (posix/LargeBlocks.h), filled in with one request, because touching a
// hundred megabytes page by page costs far more than copying them. Small blocks come from the heap.
// What is kept in the memory and how it is read is left to the caller.
#pragma once

#include <cstddef>

class BulkMemory {
  public:
    BulkMemory() = default;
    BulkMemory(const BulkMemory&) = delete;
    BulkMemory& operator=(const BulkMemory&) = delete;
    BulkMemory(BulkMemory&& other) noexcept;
    BulkMemory& operator=(BulkMemory&& other) noexcept;
    ~BulkMemory();

    // Room for `size` bytes; the old content is not kept. The block is kept when it is big enough
    // and not more than four times too big. False, and no memory held, when memory runs out.
    bool makeRoom(std::size_t size);
    // As makeRoom, but a large block's pages are made present only where they are written: for
    // a bound far above what is usually written (see largeblocks::Reserve).
    bool reserve(std::size_t size);
    void release();

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    // True when [at, at + size) lies partly or wholly inside the block.
    bool overlaps(const char* at, std::size_t size) const;

  private:
    bool take(std::size_t size, bool populate);

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};
