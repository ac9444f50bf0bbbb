// The held copy behind the viewer. The bytes of the last non-empty text stay while an empty text
// is shown, because the program empties a box before it shows the same text again.
#include "textview/TextBuffer.h"

#include <algorithm>
#include <cstring>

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

bool TextBuffer::holds(const char* bytes, std::size_t length) const {
    if (bytes == nullptr || length == 0 || length != heldLength_)
        return false;
    return bytes == bytes_.data() || std::memcmp(bytes, bytes_.data(), length) == 0;
}

// The held block is reused when it fits, unless the bytes lie in it (a part of the shown text
// given back): those go to a new block.
bool TextBuffer::copyIn(const char* bytes, std::uint32_t length) {
    BulkMemory fresh;
    BulkMemory& target = bytes_.overlaps(bytes, length) ? fresh : bytes_;
    if (!target.makeRoom(length) ||
        !textlines::copyAndIndex(bytes, target.data(), length, heldIndex_)) {
        bytes_.release();
        heldLength_ = 0;
        return false;
    }
    if (&target == &fresh)
        bytes_ = std::move(fresh);
    heldLength_ = length;
    return true;
}

std::string_view TextBuffer::text() const {
    return showingHeld_ ? std::string_view(bytes_.data(), heldLength_) : std::string_view();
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
