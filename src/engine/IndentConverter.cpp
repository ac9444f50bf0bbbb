// The indentation is never held: each stop it reaches is written at once (N spaces or one tab),
// and only the columns past the last stop wait for the indentation's end. Those columns came from
// spaces alone (a tab always lands on a stop), so what waits is under M bytes.
//
// Speed: most bytes are after the indentation and go out unchanged. They are copied 32 at a
// time while the same load is searched for a line end (SSE2, with a byte-at-a-time path for
// other machines and for the last bytes of a chunk); runs of spaces in the indentation are
// counted the same way. Block stores may pass the end of what is written by up to kSlack bytes,
// which MaxFeedOutput includes.
#include "engine/IndentConverter.h"

#include "engine/internal/SpaceRun.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VYN_INDENT_SSE2 1
#endif

namespace engine {

namespace {

constexpr unsigned char kSpaces[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Writes `count` spaces; stores a whole 32 bytes when count is smaller (room: kSlack).
inline unsigned char* Spaces(unsigned char* out, std::size_t count) {
    if (count <= sizeof kSpaces) {
        std::memcpy(out, kSpaces, sizeof kSpaces);
        return out + count;
    }
    std::memset(out, ' ', count);
    return out + count;
}

inline bool IsLineEnd(unsigned char c) {
    return c == '\n' || c == '\r';
}

// Of the lines that start in a 32-byte block (`starts`: the first byte of each indentation), the
// first one whose indentation the conversion changes or the block does not hold whole, as a mask
// of that one start; 0 when the block's copy is already right. Each bit stands for one byte.
// Stops every `width` columns read and written: with the same width on both sides, only a tab
// changes when expanding, and when compressing only a space before a tab or `width` spaces in a
// row (every run of spaces in an indentation starts on a stop, so fewer never reach the next).
inline std::uint32_t FirstChangingIndentation(std::uint32_t starts, std::uint32_t spaces,
                                              std::uint32_t tabs, bool toTabs, unsigned width) {
    if (starts == 0)
        return 0;
    // Adding a run's first bit to it carries through the run: what flips is the run and the bit
    // after it.
    const std::uint64_t blanks = spaces | tabs;
    const auto indentation = static_cast<std::uint32_t>(((blanks + starts) ^ blanks) & blanks);
    std::uint32_t changing = indentation & 0x80000000u;  // goes on in the next block
    if (toTabs) {
        const std::uint32_t indentSpaces = indentation & spaces;
        changing |= (indentSpaces << 1) & tabs;
        // Bit i of `run` stays set while bits i .. i + covered - 1 are all spaces.
        std::uint32_t run = indentSpaces;
        for (unsigned covered = 1; covered < width && run;) {
            const unsigned step = covered < width - covered ? covered : width - covered;
            run &= run >> step;
            covered += step;
        }
        changing |= run;
    } else {
        changing |= indentation & tabs;
    }
    if (changing == 0)
        return 0;
    // The indentation that holds the first changing byte starts at the last start before it.
    const unsigned first = static_cast<unsigned>(__builtin_ctz(changing));
    const auto before = static_cast<std::uint32_t>(starts & ((std::uint64_t{2} << first) - 1));
    return std::uint32_t{1} << (31 - __builtin_clz(before));
}

}  // namespace

IndentConverter::IndentConverter(ConversionDirection direction, unsigned width, unsigned fromWidth)
    : toTabs_(direction != TabsToSpaces),
      width_(width),
      fromWidth_(fromWidth ? fromWidth : width) {}

unsigned char* IndentConverter::EmitRemainder(unsigned char* out) {
    unsigned spaces = remainder_;
    if (toTabs_) {
        // Only with a from-width wider than the width can the remainder hold whole stops.
        for (; spaces >= width_; spaces -= width_)
            *out++ = '\t';
    }
    remainder_ = 0;
    return Spaces(out, spaces);
}

std::size_t IndentConverter::Feed(const unsigned char* input, std::size_t inputLength,
                                  unsigned char* output) {
    // The state lives in locals while the loop runs: stores through `out` may alias the members,
    // which would make the compiler reload them after every write.
    const unsigned char* p = input;
    const unsigned char* const end = input + inputLength;
    unsigned char* out = output;
    const bool toTabs = toTabs_;
    const unsigned width = width_;
    const unsigned fromWidth = fromWidth_;
    const bool sameWidth = fromWidth == width;
    bool inIndent = inIndent_;
    unsigned remainder = remainder_;
    while (p < end) {
        if (inIndent) {
            const unsigned char c = *p;
            if (c == ' ') {
                const std::size_t run = internal::SpaceRun(p, end);
                // Runs are mostly shorter than a few stops: subtracting beats a division.
                std::size_t columns = remainder + run;
                std::size_t stops = 0;
                if (columns >= 4 * fromWidth) {
                    stops = columns / fromWidth;
                    columns %= fromWidth;
                }
                for (; columns >= fromWidth; columns -= fromWidth)
                    ++stops;
                if (stops)
                    out = toTabs
                              ? static_cast<unsigned char*>(std::memset(out, '\t', stops)) + stops
                              : Spaces(out, stops * width);
                remainder = static_cast<unsigned>(columns);
                p += run;
                continue;
            }
            if (c == '\t') {
                const unsigned char* q = p + 1;
                while (q < end && *q == '\t')
                    ++q;
                const std::size_t tabs = static_cast<std::size_t>(q - p);
                remainder = 0;
                if (toTabs) {
                    std::memcpy(out, p, tabs);
                    out += tabs;
                } else {
                    out = Spaces(out, tabs * width);
                }
                p = q;
                continue;
            }
            if (remainder) {
                remainder_ = remainder;
                out = EmitRemainder(out);
                remainder = 0;
            }
            inIndent = false;
        }
        // The rest of the line, up to and including its line end byte, goes out unchanged.
#if VYN_INDENT_SSE2
        // A line end leaves this loop only when an indentation follows it that the conversion
        // changes: other lines are already right in the same blocks' copy.
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i tab = _mm_set1_epi8('\t');
        while (end - p >= 32) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
            const std::uint32_t ends = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(
                                           _mm_cmpeq_epi8(low, lf), _mm_cmpeq_epi8(low, cr)))) |
                                       static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(
                                           _mm_cmpeq_epi8(high, lf), _mm_cmpeq_epi8(high, cr))))
                                           << 16;
            if (ends == 0) {
                p += 32;
                out += 32;
                continue;
            }
            const std::uint32_t spaces =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, space))) |
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, space))) << 16;
            const std::uint32_t tabs =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, tab))) |
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, tab))) << 16;
            const std::uint32_t indented = (ends << 1) & (spaces | tabs);
            const std::uint32_t leave =
                sameWidth ? FirstChangingIndentation(indented, spaces, tabs, toTabs, width)
                          : indented;
            if (leave) {
                const unsigned length = static_cast<unsigned>(__builtin_ctz(leave));
                p += length;
                out += length;
                inIndent = true;
                break;
            }
            p += 32;
            out += 32;
            if (ends & 0x80000000u) {
                inIndent = true;  // the next line starts with the next block
                break;
            }
        }
        if (inIndent)
            continue;
#endif
        while (p < end) {
            const unsigned char c = *p++;
            *out++ = c;
            if (IsLineEnd(c)) {
                inIndent = true;
                break;
            }
        }
    }
    inIndent_ = inIndent;
    remainder_ = remainder;
    return static_cast<std::size_t>(out - output);
}

std::size_t IndentConverter::Finish(unsigned char* output) {
    // A text that ends inside an indentation (a blank last line) still gets it converted.
    return inIndent_ ? static_cast<std::size_t>(EmitRemainder(output) - output) : 0;
}

}  // namespace engine
