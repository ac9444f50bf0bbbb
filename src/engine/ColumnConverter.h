// Tabs and spaces by the columns a person sees: a tab reaches the next tab stop, a space and
// every other character take the columns a terminal gives them (UTF-8 decoded, wide characters
// two, combining marks and zero-width characters none, a byte that is not valid UTF-8 one, a
// backspace one back), and columns never wrap. Either whole lines change or, with leadingOnly,
// only the blanks that start each line. A CR or an LF starts a new line.
//
// On ASCII text the bytes are those of GNU expand -t and unexpand -a -t (or expand -i and
// unexpand --first-only with leadingOnly), tab-stop lists included: --to-spaces writes each tab
// as the spaces up to its stop (one space past the last stop of a list); --to-tabs writes a run
// of blanks that reaches a stop as a tab, keeps a single space before a stop unless more blanks
// follow it, and leaves the rest of a line alone once it passes the last stop of a list.
//
// Streams like the other converters: chunks of any size give the bytes of one pass, and what
// crosses a chunk end is a few counters, the spaces that may still become a tab (fewer than two
// gaps between stops) and the first bytes of a character cut by the chunk end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ConversionOptions.h"
#include "engine/TabStops.h"

namespace engine {

class ColumnConverter {
  public:
    // `width` (1..32) is used when `stops` is not a list.
    ColumnConverter(ConversionDirection direction, unsigned width, const TabStops& stops,
                    bool leadingOnly);

    // A tab becomes at most the largest gap in spaces; the spaces held for a possible tab and
    // block stores that reach past the last byte written add a little.
    std::size_t MaxFeedOutput(std::size_t inputLength) const {
        return inputLength * gap_ + 2 * gap_ + kSlack;
    }
    std::size_t MaxFinishOutput() const { return 2 * gap_ + kSlack; }
    static constexpr std::size_t kSlack = 64;  // the widest block store

    std::size_t Feed(const unsigned char* input, std::size_t inputLength, unsigned char* output);
    std::size_t Finish(unsigned char* output);

  private:
    // Where the line being converted has got to.
    struct Line {
        std::uint64_t column = 0;
        std::size_t stopIndex = 0;
        bool converting = true;  // false once the rest of the line goes out unchanged
        // --to-tabs: the spaces held until it is known whether they become a tab, whether the
        // first of them reached a stop on its own, and whether the byte before was a blank.
        std::uint32_t heldSpaces = 0;
        bool oneBlankBeforeStop = false;
        bool afterBlank = true;
    };
    class Pass;

    // A character of two or more bytes at p: writes it and counts its columns; returns the bytes
    // taken (all that is left when the character may go on in the next chunk).
    std::size_t Character(const unsigned char* p, const unsigned char* end, Pass& pass);
    // The rest of a character cut by the last chunk's end; returns the bytes taken.
    std::size_t FinishCutCharacter(const unsigned char* p, const unsigned char* end, Pass& pass);

    TabStops stops_;
    unsigned width_;
    unsigned gap_;  // the largest gap between stops
    bool toTabs_;
    bool leadingOnly_;
    bool wide_;  // the wide instructions find the bytes that need no decision
    // Compressing on the wide path: bit i of stopsAt_[phase] is set when the byte i places after
    // a column of that phase (column mod width) reaches a stop; phaseOf_[n] is n mod width.
    std::uint64_t stopsAt_[32] = {};
    std::uint8_t phaseOf_[128] = {};
    Line line_;
    // A character cut by the chunk end: its first bytes, already written.
    unsigned char cut_[4] = {};
    unsigned cutLength_ = 0;
};

}  // namespace engine
