// Indentation as an editor shows it: only the run of spaces and tabs that starts each line is
// rewritten; every byte after it is copied unchanged. A space takes one column and a tab moves to
// the next multiple of the width, with no wrap, so the first non-blank byte keeps its column.
// Streams like StreamConverter: chunks of any size give the bytes of one pass, and the state
// carried between chunks is a few counters (an indentation of any length is never held).
//
// With a from-width M different from the width N, the indentation is measured with stops every M
// columns, each full M columns becomes N columns, and a remainder under M stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ConversionOptions.h"

namespace engine {

class IndentConverter {
  public:
    // `width` and `fromWidth` are 1..32; fromWidth 0 means the same as width.
    IndentConverter(ConversionDirection direction, unsigned width, unsigned fromWidth = 0);

    // Every byte gives at most `width` bytes, the columns waiting from an earlier chunk fewer
    // than 32, and block stores reach up to kSlack bytes further.
    std::size_t MaxFeedOutput(std::size_t inputLength) const {
        return inputLength * width_ + 32 + kSlack;
    }
    static constexpr std::size_t MaxFinishOutput() { return 32 + kSlack; }
    static constexpr std::size_t kSlack = 32;  // the widest block store

    std::size_t Feed(const unsigned char* input, std::size_t inputLength, unsigned char* output);
    std::size_t Finish(unsigned char* output);

  private:
    unsigned char* EmitRemainder(unsigned char* out);

    bool toTabs_;
    unsigned width_;      // N: columns per stop written
    unsigned fromWidth_;  // M: columns per stop read
    bool inIndent_ = true;
    unsigned remainder_ = 0;  // columns past the last stop of the indentation read so far (< M)
};

}  // namespace engine
