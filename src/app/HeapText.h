// A text buffer of the local heap that the converter owns, and lends to the boxes that show it.
// While a box holds a loan the buffer is not written again: `IsLent` says so, and a large buffer
// is read-only meanwhile, so that a write to it would be a fault rather than a changed display.
// The buffer goes back to the heap when its owner and every loan have let it go.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/OurCalls.h"

class HeapText {
  public:
    HeapText() = default;
    // A text moved from is empty, its room 0.
    HeapText(HeapText&& other) noexcept
        : block_(std::move(other.block_)), room_(std::exchange(other.room_, 0)) {}
    HeapText& operator=(HeapText&& other) noexcept {
        block_ = std::move(other.block_);
        room_ = std::exchange(other.room_, 0);
        return *this;
    }
    HeapText(const HeapText&) = delete;  // one owner; boxes hold loans
    HeapText& operator=(const HeapText&) = delete;
    // `size` bytes, zero-filled; an empty HeapText when the heap cannot give them.
    static HeapText Allocate(std::size_t size);

    explicit operator bool() const { return block_ != nullptr; }
    unsigned char* data() { return block_.get(); }
    const unsigned char* data() const { return block_.get(); }
    std::size_t room() const { return room_; }

    // A loan of the text for a box to show without a copy (an empty handle when there is no
    // buffer). The text ends at its first zero byte.
    sys::SharedText Lend() const;
    // True while a box holds a loan of this buffer.
    bool IsLent() const { return block_.use_count() > 1; }

  private:
    std::shared_ptr<unsigned char> block_;
    std::size_t room_ = 0;
};
