// The viewer's held text, free of Qt: one copy of the bytes, or a share of the caller's own
// block that nobody writes while it is shared, with its line index (LineIndex), the
// bytes of the last non-empty text held on behind an empty one, and the check whether given bytes
// are the ones held, so that showing the same text again copies and indexes nothing. Lines,
// columns and offsets are asked of it; the view, the caret and the painting stay in TextViewer.
//
// A large shared text has its first lines indexed at once and the rest on a helper thread, so that
// the box shows it without waiting for the whole index: whatever is asked waits only for the
// lines it needs, and the line count and the widest bound for the whole index. Showing other
// bytes, or letting go of the block, stops that thread first.
#pragma once

#include "posix/BulkMemory.h"
#include "textview/LineIndex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

class TextBuffer {
  public:
    // Longer texts are cut to this many bytes: the line index counts in 32 bits.
    static constexpr std::size_t kLargestText = 0xFFFFFFFFu;

    // Shared texts from this many bytes on are indexed on a helper thread past their first part
    // of kIndexFirstPart bytes (more than a screen of lines of any usual text). The thread makes
    // its starts known, and looks whether it is to stop, after each piece of kIndexPiece bytes.
    static constexpr std::size_t kIndexLaterFrom = std::size_t{4} << 20;
    static constexpr std::uint32_t kIndexFirstPart = 256u << 10;
    static constexpr std::uint32_t kIndexPiece = 1u << 20;

    TextBuffer();
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Shows `length` bytes: one copy and a line index, unless they equal the held bytes (see
    // holds), which are then shown again as they are. An empty text (or no bytes) shows nothing
    // and keeps the held bytes. Returns false when memory ran out: the buffer is then empty and
    // holds nothing.
    bool setText(const char* bytes, std::size_t length);

    // Shows the first `length` bytes of a block shared with the caller, without a copy: only the
    // index is made, and not even that when they equal the held bytes. The block must not change
    // while it is shared; it is let go at the next setText or setSharedText. A text of
    // kIndexLaterFrom bytes and more is indexed past its first part on a helper thread, which
    // calls `whenIndexed` (on that thread) once the whole index is made; with no thread to be had
    // it is indexed whole before this returns, and `whenIndexed` is not called.
    bool setSharedText(std::shared_ptr<const char> block, std::size_t length,
                       std::function<void()> whenIndexed = {});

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

    // True while the helper thread still makes the shown text's index.
    bool indexing() const;
    // Waits until the whole index is made (at once when it is).
    void finishIndex() const;
    // What is known of the index so far, without waiting: lines that exist (at least one) and no
    // wider a bound than the widest; the whole index's figures once it is made.
    std::size_t knownLineCount() const;
    std::uint64_t knownWidestBound() const;

    std::string_view text() const;  // the shown bytes; valid until the next setText
    // The whole index (waits for it).
    const textlines::LineIndex& lines() const {
        finishIndex();
        return shownIndex();
    }
    std::size_t lineCount() const { return lines().size(); }  // at least one
    // True when the text has this line (waits only for the lines up to it).
    bool hasLine(std::size_t line) const;
    std::size_t lineStart(std::size_t line) const;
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
    const textlines::LineIndex& shownIndex() const {
        return showingHeld_ ? heldIndex_ : emptyIndex_;
    }
    // True while the shown text's index has a helper thread not yet joined.
    bool pending() const;
    // Waits until the index holds the starts of the first `lines` lines, or is whole.
    void waitForStarts(std::size_t lines) const;
    // Indexes the shared text's first part here and the rest on a helper thread.
    bool indexLater(const char* text, std::uint32_t length, std::function<void()> whenIndexed);
    // Stops the helper thread and waits for it.
    void haltIndexer();
    // The same, and an index it left unfinished goes with the held bytes.
    void stopIndexing();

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

    // The helper thread that makes the rest of heldIndex_, and what it has made so far: the count
    // of starts in heldIndex_, kWholeIndex once it is done.
    static constexpr std::size_t kWholeIndex = SIZE_MAX;
    textlines::PartialIndex partial_;
    std::uint64_t firstPartWidest_ = 0;
    mutable std::atomic<std::size_t> knownStarts_{0};
    std::atomic<bool> stop_{false};
    mutable std::jthread indexer_;
};
