// Columns as the editor's rules count them: a tab to the next stop (one column past the last
// stop of a list), a character utf8proc's width, a byte that is not UTF-8 one column. A line ends
// at LF, CR LF or a lone CR, as for every finding.
#include "cli/UnfixableRules.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

namespace cli {

using engine::TextOptions;

UnfixableScan::UnfixableScan(const UnfixableRules& rules, const TextOptions& options)
    : rules_(rules), stops_(options.tabStops), width_(options.conversion.tabWidth) {
    if (width_ == 0)
        width_ = 8;
}

void UnfixableScan::Columns(std::uint64_t columns) {
    column_ += columns;
    if (rules_.maxLineLength && firstOver_ == 0 && column_ > rules_.maxLineLength)
        firstOver_ = byte_ + 1;
}

void UnfixableScan::EndLine() {
    const bool over = rules_.maxLineLength && column_ > rules_.maxLineLength;
    if (over || firstInvalid_) {
        ++linesFound_;
        Finding length, charset;
        length.line = charset.line = line_;
        length.kind = FindingKind::LineLength;
        length.column = firstOver_;
        length.message = "line is " + std::to_string(column_) +
                         " columns long, past the limit of " + std::to_string(rules_.maxLineLength);
        length.rule = rules_.lengthNote;
        charset.kind = FindingKind::Charset;
        charset.column = firstInvalid_;
        charset.message = "bytes that are not UTF-8";
        charset.rule = rules_.charsetNote;
        if (over && firstInvalid_ && firstInvalid_ < firstOver_)
            std::swap(length, charset);
        if (over)
            found_.push_back(std::move(length));
        if (firstInvalid_)
            found_.push_back(std::move(charset));
    }
    ++line_;
    byte_ = column_ = 0;
    stopIndex_ = 0;
    firstOver_ = firstInvalid_ = 0;
    lineStarted_ = false;
}

// One character at `p` (or one byte that is none); 0 when it may go on past `left` bytes and
// more text is to come.
std::size_t UnfixableScan::Step(const unsigned char* p, std::size_t left, bool atEnd) {
    const unsigned char c = *p;
    if (c == '\n' && afterCr_) {
        afterCr_ = false;  // the CR already ended the line
        return 1;
    }
    afterCr_ = false;
    if (c == '\n' || c == '\r') {
        EndLine();
        afterCr_ = c == '\r';
        return 1;
    }
    lineStarted_ = true;
    if (c < 0x80) {
        if (c == '\t') {
            bool pastLast = false;
            const std::uint64_t stop = stops_.Next(column_, width_, stopIndex_, pastLast);
            Columns(pastLast ? 1 : stop - column_);
        } else if (c >= 0x20 && c != 0x7f) {
            Columns(1);
        }
        ++byte_;
        return 1;
    }
    if (rules_.latin1) {
        Columns(c >= 0xA0 ? 1 : 0);  // C1 controls show nothing
        ++byte_;
        return 1;
    }
    const auto expected = static_cast<std::size_t>(utf8proc_utf8class[c]);
    const std::size_t available = std::min<std::size_t>(left, 4);
    if (!atEnd && expected > available &&
        std::all_of(p + 1, p + available, [](unsigned char b) { return (b & 0xC0) == 0x80; }))
        return 0;
    utf8proc_int32_t code = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(available), &code);
    if (length <= 0) {
        if (rules_.utf8Only && firstInvalid_ == 0)
            firstInvalid_ = byte_ + 1;
        Columns(1);
        ++byte_;
        return 1;
    }
    Columns(static_cast<std::uint64_t>(std::max(0, utf8proc_charwidth(code))));
    byte_ += static_cast<std::uint64_t>(length);
    return static_cast<std::size_t>(length);
}

void UnfixableScan::Feed(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    while (cutSize_ > 0 && at < size) {
        // The cut character with the bytes that may complete it.
        unsigned char joined[8];
        const std::size_t held = cutSize_;
        const std::size_t extra = std::min<std::size_t>(size - at, 4);
        std::memcpy(joined, cut_, held);
        std::memcpy(joined + held, data + at, extra);
        const std::size_t used = Step(joined, held + extra, false);
        if (used == 0) {  // still cut: every byte given belongs to it
            std::memcpy(cut_ + held, data + at, extra);
            cutSize_ += extra;
            at += extra;
        } else if (used >= held) {
            cutSize_ = 0;
            at += used - held;
        } else {  // the held bytes were no character: the rest of them are looked at again
            std::memmove(cut_, cut_ + used, held - used);
            cutSize_ = held - used;
        }
    }
    while (at < size) {
        const std::size_t used = Step(data + at, size - at, false);
        if (used == 0) {
            cutSize_ = size - at;
            std::memcpy(cut_, data + at, cutSize_);
            return;
        }
        at += used;
    }
}

void UnfixableScan::Finish() {
    while (cutSize_ > 0) {
        const std::size_t used = Step(cut_, cutSize_, true);
        std::memmove(cut_, cut_ + used, cutSize_ - used);
        cutSize_ -= used;
    }
    if (lineStarted_)
        EndLine();
}

}  // namespace cli
