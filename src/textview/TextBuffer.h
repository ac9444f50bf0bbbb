// The viewer's held text, free of Qt: one copy of the bytes, or a share of the caller's own
// block that nobody writes while it is shared, with its line index (LineIndex), the
// bytes of the last non-empty text held on behind an empty one, and the check whether given bytes
// are the ones held, so that showing the same text again copies and indexes nothing. Lines,
// columns and offsets are asked of it; the view, the caret and the painting stay in TextViewer.
#pragma once

#include "posix/BulkMemory.h"
#include "textview/LineIndex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class TextBuffer {
  public:
    // Longer texts are cut to this many bytes: the line index counts in 32 bits.
    static constexpr std::size_t kLargestText = 0xFFFFFFFFu;

    TextBuffer();

    // Shows `length` bytes: one copy and a line index, unless they equal the held bytes (see
    // holds), which are then shown again as they are. An empty text (or no bytes) shows nothing
    // and keeps the held bytes. Returns false when memory ran out: the buffer is then empty and
    // holds nothing.
    bool setText(const char* bytes, std::size_t length);

    // Shows the first `length` bytes of a block shared with the caller, without a copy: only the
    // index is made, and not even that when they equal the held bytes. The block must not change
    // while it is shared; it is let go at the next setText or setSharedText.
    bool setSharedText(std::shared_ptr<const char> block, std::size_t length);

    // The same for a zero-terminated text in a shared block of `room` bytes: its length is found
    // by the pass that indexes it. The same block again is shown as it is (it cannot have
    // changed while it was shared); a text that starts with its terminator shows nothing and
    // keeps the held bytes.
    bool setSharedTextToZero(std::shared_ptr<const char> block, std::size_t room);

    // Lets go of a shared block held behind an empty text, so that its owner may write it again;
    // a copy is kept. Nothing changes while a text is shown.
    void letGoOfSharedText();

    // True when setText(bytes, length) would find the bytes it already holds, shown or held on
    // behind an empty text. Costs one comparison, none when `bytes` is the held copy itself.
    bool holds(const char* bytes, std::size_t length) const;

    std::string_view text() const;  // the shown bytes; valid until the next setText
    const textlines::LineIndex& lines() const { return showingHeld_ ? heldIndex_ : emptyIndex_; }
    std::size_t lineCount() const { return lines().size(); }  // at least one
    std::size_t lineStart(std::size_t line) const { return lines()[line]; }
    // Just past the line's last content byte, before its CR, LF or CR LF.
    std::size_t lineEnd(std::size_t line) const;
    // The bytes of one line without its line break; empty for a line out of range.
    std::string_view line(std::size_t line) const;
    // The line that holds `offset`; offsets at or past the end belong to the last line.
    std::size_t lineOf(std::size_t offset) const;
    // The column at which the character at `offset` starts, in its line.
    std::uint64_t columnOf(std::size_t offset) const;
    // The character boundary on `line` whose column is nearest to `column`; ties go left.
    std::size_t offsetNearColumn(std::size_t line, double column) const;

  private:
    // One copy, indexed on the way in, into the held block when it fits and the bytes do not lie
    // in it.
    bool copyIn(const char* bytes, std::uint32_t length);

    const char* heldData() const { return shared_ ? shared_.get() : bytes_.data(); }

    BulkMemory bytes_;
    std::shared_ptr<const char> shared_;  // when set, the held bytes are its, not bytes_'s
    std::uint32_t heldLength_ = 0;
    textlines::LineIndex heldIndex_;
    bool showingHeld_ = false;
    textlines::LineIndex emptyIndex_;
};
