// The text viewer's arithmetic on raw bytes, free of Qt: the index of line starts (built in one
// pass over the bytes, after a copy or where they lie), where a line's content ends, how a byte
// sequence reads as characters (valid UTF-8, else one Latin-1 character per byte) and the column
// each character starts at (tabs advance to the next multiple of eight). Painting and input stay in
// TextViewer.
#pragma once

#include "posix/BulkMemory.h"
#include "processor/InstructionSets.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace textlines {

inline constexpr int kTabColumns = 8;

// Offset of each line's first byte; the first is 0. A text ending in a line break has a last,
// empty line starting at its length.
class LineIndex {
  public:
    std::size_t size() const { return count_; }
    std::uint32_t operator[](std::size_t line) const { return starts()[line]; }
    const std::uint32_t* begin() const { return starts(); }
    const std::uint32_t* end() const { return starts() + count_; }
    // No line is wider than this many columns: each line's bytes, with seven more per tab.
    std::uint64_t widestBound() const { return widestBound_; }

  private:
    friend bool buildIndex(const char*, char*, std::uint32_t, bool, LineIndex&, std::uint32_t*);
    const std::uint32_t* starts() const {
        return reinterpret_cast<const std::uint32_t*>(storage_.data());
    }
    BulkMemory storage_;
    std::size_t count_ = 0;
    std::uint64_t widestBound_ = 0;
};

// Copies `length` bytes from `source` to `destination` (which must not overlap) and indexes them.
// CR LF, a lone LF and a lone CR each end a line. The index is made in one pass, into room for a
// line per byte of which only the part written is made present. False when there is no memory
// for the index; `index` is then empty (no lines at all) and must not be used.
bool copyAndIndex(const char* source, char* destination, std::uint32_t length, LineIndex& index);

// The index of `length` bytes that stay where they are, as copyAndIndex makes it.
bool indexText(const char* text, std::uint32_t length, LineIndex& index);

// The index of the bytes at `text` up to the first zero byte, looking at no more than `room`
// bytes: the text's length is found in the same pass and left in `length`.
bool indexToZero(const char* text, std::uint32_t room, LineIndex& index, std::uint32_t& length);

// The instruction sets the index can be made with: the baseline (SSE2 on every x86-64 processor,
// bytes one by one elsewhere), Avx2 and Avx512 where the processor has them. All give the same
// index; the widest present is used unless a test asks for another.
processor::InstructionChoice& indexInstructions();

// One character: its code point and how many bytes it takes.
struct Character {
    char32_t code;
    unsigned length;
};

// The character at `at`: a well-formed UTF-8 sequence (no overlong forms, no surrogates, at most
// U+10FFFF) reads as its code point; any other byte reads as itself, a Latin-1 character.
Character characterAt(const char* at, const char* end);

// The column after a character that starts at `column`.
inline std::uint64_t columnAfter(std::uint64_t column, char32_t code) {
    return code == U'\t' ? (column / kTabColumns + 1) * kTabColumns : column + 1;
}

// How many bytes from `at`, at most `limit`, are plain ASCII other than the tab: one column each.
std::size_t plainRun(const char* at, std::size_t limit);

// Walks the characters from `at` (at `column`) until the column reaches `target` or the bytes
// end; returns where it stopped, with `column` the column there.
const char* skipToColumn(const char* at, const char* end, std::uint64_t& column,
                         std::uint64_t target);

// Offset just past the last content byte of `line` (before its CR, LF or CR LF).
std::size_t contentEnd(std::string_view text, const LineIndex& index, std::size_t line);

// The line that holds `offset` (an offset at or past the end belongs to the last line).
std::size_t lineOf(const LineIndex& index, std::size_t offset);

// Column at which the character at `offset` starts, counted from `lineStart`.
std::uint64_t columnOf(std::string_view text, std::size_t lineStart, std::size_t offset);

// The character boundary in [lineStart, lineEnd] whose column is nearest to `column` (ties go to
// the left one), for mouse clicks and up/down moves.
std::size_t offsetNearColumn(std::string_view text, std::size_t lineStart, std::size_t lineEnd,
                             double column);

// The character boundary before `offset`, not before `lineStart`.
std::size_t previousBoundary(std::string_view text, std::size_t lineStart, std::size_t offset);

}  // namespace textlines
