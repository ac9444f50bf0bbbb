// The held copy behind the viewer. The bytes of the last non-empty text stay while an empty text
// is shown, because the program empties a box before it shows the same text again. A large shared
// text is indexed on a helper thread past its first part, because the window shows a new
// conversion of a hundred megabytes on every option change and paints only its first lines.
#include "textview/TextBuffer.h"

#include <algorithm>
#include <cstring>

#include "textview/TextColumns.h"
#include "threads/HelperThreads.h"

TextBuffer::TextBuffer() {
    textlines::copyAndIndex("", nullptr, 0, emptyIndex_);
}

TextBuffer::~TextBuffer() {
    stopIndexing();
}

bool TextBuffer::pending() const {
    return showingHeld_ && indexer_.joinable();
}

bool TextBuffer::indexing() const {
    return pending() && knownStarts_.load(std::memory_order_acquire) != kWholeIndex;
}

void TextBuffer::finishIndex() const {
    if (pending())
        indexer_.join();
}

void TextBuffer::waitForStarts(std::size_t lines) const {
    if (!pending())
        return;
    for (;;) {
        const std::size_t known = knownStarts_.load(std::memory_order_acquire);
        if (known == kWholeIndex) {
            indexer_.join();
            return;
        }
        if (known >= lines)
            return;
        knownStarts_.wait(known, std::memory_order_acquire);
    }
}

std::size_t TextBuffer::knownLineCount() const {
    const std::size_t known =
        pending() ? knownStarts_.load(std::memory_order_acquire) : kWholeIndex;
    return known == kWholeIndex ? lineCount() : std::max<std::size_t>(1, known);
}

std::uint64_t TextBuffer::knownWidestBound() const {
    if (!indexing())
        return lines().widestBound();
    return firstPartWidest_;
}

bool TextBuffer::indexLater(const char* text, std::uint32_t length,
                            std::function<void()> whenIndexed) {
    if (!partial_.begin(text, length, heldIndex_))
        return false;
    partial_.indexTo(kIndexFirstPart);
    firstPartWidest_ = partial_.widestSoFar();
    knownStarts_.store(partial_.knownStarts(), std::memory_order_release);
    const auto rest = [this, length, whenIndexed = std::move(whenIndexed)] {
        while (partial_.indexed() < length) {
            if (stop_.load(std::memory_order_relaxed))
                return;
            const std::uint32_t at = partial_.indexed();
            partial_.indexTo(length - at > kIndexPiece ? at + kIndexPiece : length);
            knownStarts_.store(partial_.knownStarts(), std::memory_order_release);
            knownStarts_.notify_all();
        }
        partial_.finish();
        knownStarts_.store(kWholeIndex, std::memory_order_release);
        knownStarts_.notify_all();
        if (whenIndexed)
            whenIndexed();
    };
    indexer_ = helperthreads::StartOrNone(rest);
    if (!indexer_.joinable()) {
        // No thread to be had: the rest here and now.
        partial_.indexTo(length);
        partial_.finish();
    }
    return true;
}

void TextBuffer::haltIndexer() {
    if (!indexer_.joinable())
        return;
    stop_.store(true, std::memory_order_relaxed);
    indexer_.join();
    stop_.store(false, std::memory_order_relaxed);
}

void TextBuffer::stopIndexing() {
    haltIndexer();
    if (partial_.indexed() < heldLength_) {
        // Half an index is no index: the held bytes go with it.
        shared_.reset();
        bytes_.release();
        heldLength_ = 0;
        showingHeld_ = false;
    }
}

bool TextBuffer::setText(const char* bytes, std::size_t length) {
    length = std::min(length, kLargestText);
    if (length == 0 || bytes == nullptr) {
        showingHeld_ = false;
        return true;
    }
    if (holds(bytes, length)) {
        showingHeld_ = true;
        return true;
    }
    showingHeld_ = copyIn(bytes, static_cast<std::uint32_t>(length));
    return showingHeld_;
}

bool TextBuffer::setSharedText(std::shared_ptr<const char> block, std::size_t length,
                               std::function<void()> whenIndexed) {
    length = std::min(length, kLargestText);
    if (length == 0 || block == nullptr) {
        showingHeld_ = false;
        return true;
    }
    if (holds(block.get(), length)) {
        // The same bytes in another block: its index is this one; the old block goes, once the
        // helper thread, shown or not, no longer reads it.
        if (indexer_.joinable())
            indexer_.join();
        shared_ = std::move(block);
        bytes_.release();
        showingHeld_ = true;
        return true;
    }
    stopIndexing();
    shared_.reset();
    bytes_.release();
    heldLength_ = 0;
    const bool indexed =
        length >= kIndexLaterFrom
            ? indexLater(block.get(), static_cast<std::uint32_t>(length), std::move(whenIndexed))
            : textlines::indexText(block.get(), static_cast<std::uint32_t>(length), heldIndex_);
    if (!indexed) {
        showingHeld_ = false;
        return false;
    }
    shared_ = std::move(block);
    heldLength_ = static_cast<std::uint32_t>(length);
    showingHeld_ = true;
    return true;
}

bool TextBuffer::setSharedTextToZero(std::shared_ptr<const char> block, std::size_t room) {
    room = std::min(room, kLargestText);
    if (room == 0 || block == nullptr || block.get()[0] == '\0') {
        showingHeld_ = false;
        return true;
    }
    if (shared_ != nullptr && shared_.get() == block.get() && heldLength_ > 0) {
        showingHeld_ = true;
        return true;
    }
    stopIndexing();
    shared_.reset();
    bytes_.release();
    heldLength_ = 0;
    std::uint32_t length = 0;
    if (!textlines::indexToZero(block.get(), static_cast<std::uint32_t>(room), heldIndex_,
                                length)) {
        showingHeld_ = false;
        return false;
    }
    shared_ = std::move(block);
    heldLength_ = length;
    showingHeld_ = true;
    return true;
}

void TextBuffer::letGoOfSharedText() {
    if (showingHeld_ || shared_ == nullptr)
        return;
    stopIndexing();
    shared_.reset();
    heldLength_ = 0;
}

bool TextBuffer::holds(const char* bytes, std::size_t length) const {
    if (bytes == nullptr || length == 0 || length != heldLength_)
        return false;
    return bytes == heldData() || std::memcmp(bytes, heldData(), length) == 0;
}

// The held block is reused when it fits, unless the bytes lie in it (a part of the shown text
// given back): those go to a new block.
bool TextBuffer::copyIn(const char* bytes, std::uint32_t length) {
    // The helper thread writes the index that is about to be made again; the bytes it reads, if
    // they are the ones given, stay until the copy is made.
    haltIndexer();
    BulkMemory fresh;
    BulkMemory& target = bytes_.overlaps(bytes, length) ? fresh : bytes_;
    if (!target.makeRoom(length) ||
        !textlines::copyAndIndex(bytes, target.data(), length, heldIndex_)) {
        bytes_.release();
        shared_.reset();
        heldLength_ = 0;
        return false;
    }
    if (&target == &fresh)
        bytes_ = std::move(fresh);
    shared_.reset();  // after the copy: the bytes may have come from it
    heldLength_ = length;
    return true;
}

std::string_view TextBuffer::text() const {
    return showingHeld_ ? std::string_view(heldData(), heldLength_) : std::string_view();
}

bool TextBuffer::hasLine(std::size_t line) const {
    waitForStarts(line + 1);
    return pending() || line < shownIndex().size();
}

std::size_t TextBuffer::lineStart(std::size_t line) const {
    waitForStarts(line + 1);
    return shownIndex()[line];
}

std::size_t TextBuffer::lineEnd(std::size_t line) const {
    waitForStarts(line + 2);
    if (!pending())
        return textlines::contentEnd(text(), shownIndex(), line);
    // The next line's start is known: the content ends before the break that precedes it.
    return textlines::beforeBreak(text(), heldIndex_[line], heldIndex_[line + 1]);
}

std::string_view TextBuffer::line(std::size_t line) const {
    if (!hasLine(line))
        return {};
    const std::size_t start = lineStart(line);
    return text().substr(start, lineEnd(line) - start);
}

std::size_t TextBuffer::lineOf(std::size_t offset) const {
    if (pending()) {
        // Before the last start known, the starts known so far tell the line.
        const std::size_t known = knownStarts_.load(std::memory_order_acquire);
        if (known != kWholeIndex && known >= 2 && offset < heldIndex_[known - 1]) {
            const std::uint32_t* const starts = heldIndex_.begin();
            return static_cast<std::size_t>(std::upper_bound(starts, starts + known, offset) -
                                            starts) -
                   1;
        }
    }
    return textlines::lineOf(lines(), offset);
}

std::uint64_t TextBuffer::columnOf(std::size_t offset) const {
    return textlines::columnOf(text(), lineStart(lineOf(offset)), offset);
}

std::size_t TextBuffer::offsetNearColumn(std::size_t line, double column) const {
    return textlines::offsetNearColumn(text(), lineStart(line), lineEnd(line), column);
}
