// Converting one mapped text on several threads. The text is cut into segments that each begin
// right after a line break (or at the start): there the converter's state is that of a fresh
// one, so segments can be converted at once and their outputs joined in order give the bytes of
// one pass. A line too long to fit a segment is converted in order by the calling thread, in
// chunks, so memory stays bounded whatever the line lengths. What becomes of the bytes is the
// caller's `take`.
#pragma once

#include <cstddef>

#include "convert/ConversionOptions.h"

class SegmentTaker {
  public:
    virtual ~SegmentTaker() = default;
    // Called on the calling thread, in text order; false stops the conversion.
    virtual bool Take(const unsigned char* converted, std::size_t size) = 0;
};

enum class SegmentedResult { Done, Stopped, Faulted };

// Worth splitting from this size on; below it one thread does it all.
constexpr std::size_t kSegmentSize = 1u << 20;

// Faulted: a read of the mapped text faulted (the file shrank); nothing more was taken.
SegmentedResult ConvertSegmented(const unsigned char* text, std::size_t size,
                                 const ConversionOptions& options, unsigned threads,
                                 SegmentTaker& taker);
