// The same conversion as ConvertText, fed in chunks of any size: state that spans a chunk end
// (the column counter, a run of spaces still being measured, whether the last byte written was a
// tab) is carried to the next chunk, so the bytes out are those of one pass over the whole text.
// Memory stays bounded whatever the line lengths. Zero bytes are the caller's concern: this
// converter treats none as an end. A zero byte is an ordinary byte here, copied unchanged and
// counted as one column, exactly like form feed or byte 200; so on text without zero bytes the
// output equals ConvertText's, and on text with one it goes on past it where ConvertText stops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ConversionCore.h"
#include "engine/ConversionOptions.h"

namespace engine {

class StreamConverter {
  public:
    explicit StreamConverter(const ConversionOptions& options);

    // The most bytes that Feed can write for `inputLength` input bytes (Finish writes at most
    // MaxFinishOutput()).
    std::size_t MaxFeedOutput(std::size_t inputLength) const;
    static constexpr std::size_t MaxFinishOutput() { return 8; }

    // Converts the next `inputLength` bytes; returns the number of bytes written to `output`.
    std::size_t Feed(const unsigned char* input, std::size_t inputLength, unsigned char* output);

    // Flushes what the end of the text decides (a run of spaces at the very end); returns the
    // number of bytes written. The converter may not be fed again afterwards.
    std::size_t Finish(unsigned char* output);

  private:
    ConversionOptions options_;
    ConversionCore core_;
};

}  // namespace engine
