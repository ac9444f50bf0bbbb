// The text viewer's index of line starts, free of Qt: built in one pass over the bytes (after a
// copy or where they lie, on two threads for a large text, or piece by piece so that its first
// lines can be read while the rest is made) with the widest vectors the processor has, and the
// line of an offset and where a line's content ends, read from it.
#pragma once

#include "posix/BulkMemory.h"
#include "processor/InstructionSets.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace textlines {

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
    friend class PartialIndex;
    // Empties the index and makes room for the starts of `length` bytes, the first start in
    // place; null when there is no memory for them.
    std::uint32_t* makeRoom(std::uint32_t length);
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

// The index of `length` bytes that stay where they are, made piece by piece from the start: the
// same index as indexText's once every piece is done. The starts found so far may be read from
// the index (index[line] for line < knownStarts()) by another thread while the next piece is
// made, as long as it learns knownStarts() from the thread that makes the pieces after that piece.
// The bytes and the index must stay while pieces are made.
class PartialIndex {
  public:
    PartialIndex();
    ~PartialIndex();
    PartialIndex(const PartialIndex&) = delete;
    PartialIndex& operator=(const PartialIndex&) = delete;

    // Room for the index of the text; false when there is no memory for it (`index` is then empty
    // and must not be used). Starts again on an index begun before.
    bool begin(const char* text, std::uint32_t length, LineIndex& index);
    // Indexes on to byte `until` (rounded down to a whole 64-byte block unless it is the length).
    void indexTo(std::uint32_t until);
    std::uint32_t indexed() const;
    // Lines whose start is in the index so far; the last of them may still grow.
    std::size_t knownStarts() const;
    // No line that ends in the part indexed so far is wider than this.
    std::uint64_t widestSoFar() const;
    // Once the whole text is indexed: gives the index its line count and widest bound.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The instruction sets the index can be made with: the baseline (SSE2 on every x86-64 processor,
// bytes one by one elsewhere), Avx2 and Avx512 where the processor has them. All give the same
// index; the widest present is used unless a test asks for another.
processor::InstructionChoice& indexInstructions();

// Offset just past the last content byte of the line from `start` whose next line starts at
// `next` (before its CR, LF or CR LF).
std::size_t beforeBreak(std::string_view text, std::size_t start, std::size_t next);

// Offset just past the last content byte of `line` (before its CR, LF or CR LF).
std::size_t contentEnd(std::string_view text, const LineIndex& index, std::size_t line);

// The line that holds `offset` (an offset at or past the end belongs to the last line).
std::size_t lineOf(const LineIndex& index, std::size_t offset);

}  // namespace textlines
