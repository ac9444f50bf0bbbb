// The held copy behind the viewer. The bytes of the last non-empty text stay while an empty text
// is shown, because the program empties a box before it shows the same text again.
#include "textview/TextBuffer.h"

#include <algorithm>
#include <cstring>

#include "textview/TextColumns.h"

TextBuffer::TextBuffer() {
    textlines::copyAndIndex("", nullptr, 0, emptyIndex_);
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

bool TextBuffer::setSharedText(std::shared_ptr<const char> block, std::size_t length) {
    length = std::min(length, kLargestText);
    if (length == 0 || block == nullptr) {
        showingHeld_ = false;
        return true;
    }
    if (holds(block.get(), length)) {
        // The same bytes in another block: its index is this one; the old block goes.
        shared_ = std::move(block);
        bytes_.release();
        showingHeld_ = true;
        return true;
    }
    shared_.reset();
    bytes_.release();
    heldLength_ = 0;
    if (!textlines::indexText(block.get(), static_cast<std::uint32_t>(length), heldIndex_)) {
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

std::size_t TextBuffer::lineEnd(std::size_t line) const {
    return textlines::contentEnd(text(), lines(), line);
}

std::string_view TextBuffer::line(std::size_t line) const {
    if (line >= lineCount())
        return {};
    const std::size_t start = lineStart(line);
    return text().substr(start, lineEnd(line) - start);
}

std::size_t TextBuffer::lineOf(std::size_t offset) const {
    return textlines::lineOf(lines(), offset);
}

std::uint64_t TextBuffer::columnOf(std::size_t offset) const {
    return textlines::columnOf(text(), lineStart(lineOf(offset)), offset);
}

std::size_t TextBuffer::offsetNearColumn(std::size_t line, double column) const {
    return textlines::offsetNearColumn(text(), lineStart(line), lineEnd(line), column);
}
