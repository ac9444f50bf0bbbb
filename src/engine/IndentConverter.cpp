// The indentation is never held: each stop it reaches is written at once (N spaces or one tab),
// and only the columns past the last stop wait for the indentation's end. Those columns came from
// spaces alone (a tab always lands on a stop), so what waits is under M bytes.
#include "engine/IndentConverter.h"

#include <cstring>

IndentConverter::IndentConverter(ConversionDirection direction, unsigned width, unsigned fromWidth)
    : toTabs_(direction != TabsToSpaces),
      width_(width),
      fromWidth_(fromWidth ? fromWidth : width) {}

unsigned char* IndentConverter::EmitStop(unsigned char* out) const {
    if (toTabs_) {
        *out++ = '\t';
        return out;
    }
    std::memset(out, ' ', width_);
    return out + width_;
}

unsigned char* IndentConverter::EmitRemainder(unsigned char* out) {
    unsigned spaces = remainder_;
    if (toTabs_) {
        // Only with a from-width wider than the width can the remainder hold whole stops.
        for (; spaces >= width_; spaces -= width_)
            *out++ = '\t';
    }
    std::memset(out, ' ', spaces);
    remainder_ = 0;
    return out + spaces;
}

std::size_t IndentConverter::Feed(const unsigned char* input, std::size_t inputLength,
                                  unsigned char* output) {
    const unsigned char* p = input;
    const unsigned char* const end = input + inputLength;
    const unsigned char* nextCr = nullptr;  // the next CR at or after p, or end; null: not sought
    unsigned char* out = output;
    while (p < end) {
        if (inIndent_) {
            const unsigned char c = *p;
            if (c == ' ') {
                if (++remainder_ == fromWidth_) {
                    remainder_ = 0;
                    out = EmitStop(out);
                }
                ++p;
                continue;
            }
            if (c == '\t') {
                remainder_ = 0;
                out = EmitStop(out);
                ++p;
                continue;
            }
            out = EmitRemainder(out);
            inIndent_ = false;
        }
        // The rest of the line, up to and including its line end byte, goes out unchanged.
        if (nextCr == nullptr || nextCr < p) {
            const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
            nextCr = cr ? static_cast<const unsigned char*>(cr) : end;
        }
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(nextCr - p));
        const unsigned char* lineEnd = lf ? static_cast<const unsigned char*>(lf) : nextCr;
        if (lineEnd == end) {
            const std::size_t length = static_cast<std::size_t>(end - p);
            std::memcpy(out, p, length);
            out += length;
            break;
        }
        const std::size_t length = static_cast<std::size_t>(lineEnd - p) + 1;
        std::memcpy(out, p, length);
        out += length;
        p = lineEnd + 1;
        inIndent_ = true;
    }
    return static_cast<std::size_t>(out - output);
}

std::size_t IndentConverter::Finish(unsigned char* output) {
    // A text that ends inside an indentation (a blank last line) still gets it converted.
    return inIndent_ ? static_cast<std::size_t>(EmitRemainder(output) - output) : 0;
}
