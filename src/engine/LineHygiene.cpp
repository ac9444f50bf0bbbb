// The text is cut at its line ends; between them the bytes are copied in blocks, and only the
// blanks at the end of a block wait when trimming.
#include "engine/LineHygiene.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Line ends held as perhaps the last of the text turn out to lie inside it.
unsigned char* LineHygiene::PutHeldLineEnds(unsigned char* out) {
    std::memcpy(out, lineEndsHeld_.data(), lineEndsHeld_.size());
    out += lineEndsHeld_.size();
    lineEndsHeld_.clear();
    return out;
}

// A line shows nothing until its first byte of text, which first brings back what was held since
// the last line with text.
unsigned char* LineHygiene::PutWhileBlank(const void* bytes, std::size_t size, unsigned char* out) {
    const auto* begin = static_cast<const unsigned char*>(bytes);
    if (std::all_of(begin, begin + size, IsBlank)) {
        blankLines_ += lineEndsHeld_;
        lineEndsHeld_.clear();
        blankLines_.append(static_cast<const char*>(bytes), size);
        return out;
    }
    if (!lineEndsHeld_.empty())
        out = PutHeldLineEnds(out);
    std::memcpy(out, blankLines_.data(), blankLines_.size());
    out += blankLines_.size();
    blankLines_.clear();
    lineShown_ = true;
    std::memcpy(out, bytes, size);
    return out + size;
}

unsigned char* LineHygiene::Content(const unsigned char* begin, const unsigned char* end,
                                    unsigned char* out) {
    if (!options_.trimTrailing)
        return Put(begin, static_cast<std::size_t>(end - begin), out);
    const unsigned char* last = end;
    while (last > begin && IsBlank(last[-1]))
        --last;
    if (last == begin) {
        held_.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        return out;
    }
    lineHasText_ = true;
    out = Put(held_.data(), held_.size(), out);
    held_.assign(reinterpret_cast<const char*>(last), static_cast<std::size_t>(end - last));
    return Put(begin, static_cast<std::size_t>(last - begin), out);
}

// The blanks held before a line end are trailing ones and go, unless they are a hard line break
// that is to be kept: only spaces, at least two, after the line's text.
unsigned char* LineHygiene::TrailingBlanks(unsigned char* out) {
    if (options_.keepHardLineBreaks && lineHasText_ && held_.size() >= 2 &&
        held_.find('\t') == std::string::npos) {
        out = Put(held_.data(), held_.size(), out);
    }
    held_.clear();
    lineHasText_ = false;
    return out;
}

unsigned char* LineHygiene::LineEnd(const char* original, std::size_t length, unsigned char* out) {
    out = TrailingBlanks(out);
    switch (options_.lineEnds) {
        case LineEndForm::Keep:
            break;
        case LineEndForm::Lf:
            original = "\n";
            length = 1;
            break;
        case LineEndForm::CrLf:
            original = "\r\n";
            length = 2;
            break;
        case LineEndForm::Cr:
            original = "\r";
            length = 1;
            break;
    }
    if (options_.dropBlankLinesAtEnd && !lineShown_) {
        blankLines_ += lineEndsHeld_;
        lineEndsHeld_.clear();
        blankLines_.append(original, length);  // a blank line, perhaps one of the last
        return out;
    }
    lineShown_ = false;
    if (options_.removeFinalLineEnds) {
        lineEndsHeld_.append(original, length);  // perhaps the text's last
        return out;
    }
    std::memcpy(out, original, length);
    return out + length;
}

std::size_t LineHygiene::Feed(const unsigned char* input, std::size_t inputLength,
                              unsigned char* output) {
    const unsigned char* p = input;
    const unsigned char* const end = input + inputLength;
    unsigned char* out = output;
    if (p == end)
        return 0;
    anyInput_ = true;
    if (crPending_) {
        crPending_ = false;
        if (*p == '\n') {
            out = LineEnd("\r\n", 2, out);
            ++p;
        } else {
            out = LineEnd("\r", 1, out);
        }
    }
    const unsigned char* nextCr = nullptr;
    while (p < end) {
        if (nextCr == nullptr || nextCr < p) {
            const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
            nextCr = cr ? static_cast<const unsigned char*>(cr) : end;
        }
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(nextCr - p));
        const unsigned char* lineEnd = lf ? static_cast<const unsigned char*>(lf) : nextCr;
        if (lineEnd > p) {
            out = Content(p, lineEnd, out);
            endsInLineEnd_ = false;
        }
        if (lineEnd == end)
            break;
        endsInLineEnd_ = true;
        if (*lineEnd == '\n') {
            out = LineEnd("\n", 1, out);
            p = lineEnd + 1;
        } else if (lineEnd + 1 == end) {
            out = TrailingBlanks(out);  // whatever follows, the CR ends the line
            crPending_ = true;
            p = end;
        } else if (lineEnd[1] == '\n') {
            out = LineEnd("\r\n", 2, out);
            p = lineEnd + 2;
        } else {
            out = LineEnd("\r", 1, out);
            p = lineEnd + 1;
        }
    }
    return static_cast<std::size_t>(out - output);
}

std::size_t LineHygiene::Finish(unsigned char* output) {
    unsigned char* out = output;
    held_.clear();  // blanks at the very end of the text are trailing ones, and break no line
    lineHasText_ = false;
    if (crPending_) {
        crPending_ = false;
        out = LineEnd("\r", 1, out);
    } else if (options_.addFinalNewline && anyInput_ && !endsInLineEnd_) {
        out = LineEnd("\n", 1, out);
    }
    blankLines_.clear();    // the blank lines at the text's end
    lineEndsHeld_.clear();  // the line ends at the text's end
    return static_cast<std::size_t>(out - output);
}
