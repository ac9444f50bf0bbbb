// The conversion loop. Ordinary bytes are found sixteen at a time (SSE2, with a byte-at-a-time
// path for other machines and for the last few bytes of a stretch) and copied as blocks; the
// column counter then moves by the block's length, which is exact because the counter counts
// modulo 256 anyway. Only the bytes that have a meaning of their own go through the rules one by
// one. A block store may run ahead of the text it belongs to; the bytes it leaves there are
// overwritten by the text that follows, or by the caller's clean-up (see WrittenEnd).
#include "convert/ConversionCore.h"

#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VYN_ENGINE_SSE2 1
#endif

namespace {

constexpr unsigned char kTab = '\t';
constexpr unsigned char kSpace = ' ';

// Writes exactly `count` (1..8) spaces with at most two small stores.
inline unsigned char* WriteSpaces(unsigned char* out, unsigned count) {
    if (count >= 4) {
        std::memcpy(out, "    ", 4);
        std::memcpy(out + count - 4, "    ", 4);
    } else {
        out[0] = kSpace;
        out[count / 2] = kSpace;
        out[count - 1] = kSpace;
    }
    return out + count;
}

inline int LowestBit(unsigned mask) {
    return __builtin_ctz(mask);
}

}  // namespace

ConversionCore::ConversionCore(const ConversionOptions& options) {
    assert(options.tabWidth >= 2 && options.tabWidth <= 8);
    const unsigned width = options.tabWidth;
    if (options.direction == TabsToSpaces) {
        mode_ = options.stripExcessSpacing ? Mode::ExpandStrip : Mode::Expand;
    } else {
        mode_ = options.truncateTrailingSpaces ? Mode::CompressTruncate : Mode::Compress;
    }
    for (unsigned value = 0; value < 256; ++value) {
        endsCell_[value] = value % width == 0;
    }
    // A tab writes spaces until the one written in a column that ends a cell; the counter's
    // wrap to 0 ends a cell for every width.
    for (unsigned value = 0; value < 256; ++value) {
        unsigned count = 1;
        std::uint8_t noted = static_cast<std::uint8_t>(value);
        while (!endsCell_[noted]) {
            ++noted;
            ++count;
        }
        spacesForTab_[value] = static_cast<std::uint8_t>(count);
    }
}

unsigned char* ConversionCore::Convert(const unsigned char* begin, const unsigned char* end,
                                       unsigned char* out) {
    switch (mode_) {
        case Mode::Expand:
            return Run<Mode::Expand>(begin, end, out);
        case Mode::ExpandStrip:
            return Run<Mode::ExpandStrip>(begin, end, out);
        case Mode::Compress:
            return Run<Mode::Compress>(begin, end, out);
        case Mode::CompressTruncate:
            return Run<Mode::CompressTruncate>(begin, end, out);
    }
    return out;
}

unsigned char* ConversionCore::Finish(unsigned char* out) {
    const unsigned count = openSegment_;
    openSegment_ = 0;
    skippingSpaces_ = false;
    if (count == 0) {
        return out;
    }
    unsigned char* const end = mode_ == Mode::CompressTruncate
                                   ? FinishSegment<Mode::CompressTruncate>(count, out, out)
                                   : FinishSegment<Mode::Compress>(count, out, out);
    if (end > out) {
        lastWrittenIsTab_ = false;
        if (writtenEnd_ == nullptr || end > writtenEnd_) {
            writtenEnd_ = end;
        }
    }
    return end;
}

template <ConversionCore::Mode M>
unsigned char* ConversionCore::FinishSegment(unsigned count, unsigned char* out,
                                             const unsigned char* outStart) {
    if constexpr (M == Mode::Compress) {
        return WriteSpaces(out, count);
    } else {
        const bool lastIsTab = out > outStart ? out[-1] == kTab : lastWrittenIsTab_;
        if (lastIsTab || column_ == 0) {
            return out;  // a tab already reaches further; or the line wrapped at column 255
        }
        *out = kSpace;  // one space however many the segment held (none written yet included)
        return out + 1;
    }
}

// Takes spaces segment by segment until a byte that is not a space or the end of the stretch;
// a segment still open at the end waits in openSegment_ for the next stretch.
template <ConversionCore::Mode M>
unsigned char* ConversionCore::CompressRun(const unsigned char*& p, const unsigned char* end,
                                           unsigned char* out, const unsigned char* outStart) {
    unsigned count = openSegment_;
    for (;;) {
        if (p == end) {
            openSegment_ = static_cast<std::uint8_t>(count);
            return out;
        }
        if (*p != kSpace) {
            openSegment_ = 0;
            return count != 0 ? FinishSegment<M>(count, out, outStart) : out;
        }
        ++p;
        ++count;
        const std::uint8_t noted = column_++;
        if (endsCell_[noted]) {
            if (count >= 2) {
                *out++ = kTab;
            } else {
                out = FinishSegment<M>(1, out, outStart);  // a lone space never becomes a tab
            }
            count = 0;
        }
    }
}

// One byte, or one run of spaces, by the rules.
template <ConversionCore::Mode M>
unsigned char* ConversionCore::Step(const unsigned char*& p, const unsigned char* end,
                                    unsigned char* out, const unsigned char* outStart) {
    constexpr bool kExpanding = M == Mode::Expand || M == Mode::ExpandStrip;
    const unsigned char byte = *p;
    if (byte == '\r' || byte == '\n') {
        *out++ = byte;
        ++p;
        column_ = 1;
        return out;
    }
    if (kExpanding && byte == kTab) {
        const unsigned count = spacesForTab_[column_];
        ++p;
        column_ = static_cast<std::uint8_t>(column_ + count);
        return WriteSpaces(out, count);
    }
    if (M == Mode::ExpandStrip && byte == kSpace) {
        *out++ = kSpace;
        ++column_;
        ++p;
        while (p < end && *p == kSpace) {
            ++p;
        }
        skippingSpaces_ = p == end;  // the run may go on in the next stretch
        return out;
    }
    if constexpr (!kExpanding) {
        if (byte == kSpace) {
            return CompressRun<M>(p, end, out, outStart);
        }
    }
    *out++ = byte;
    ++column_;
    ++p;
    return out;
}

template <ConversionCore::Mode M>
unsigned char* ConversionCore::Run(const unsigned char* p, const unsigned char* end,
                                   unsigned char* out) {
    const unsigned char* const begin = p;
    unsigned char* const outStart = out;
    unsigned char* writtenEnd = out;

    // What the previous stretch left open.
    if constexpr (M == Mode::ExpandStrip) {
        if (skippingSpaces_) {
            while (p < end && *p == kSpace) {
                ++p;
            }
            skippingSpaces_ = p == end;
        }
    }
    if constexpr (M == Mode::Compress || M == Mode::CompressTruncate) {
        if (openSegment_ != 0) {
            out = CompressRun<M>(p, end, out, outStart);
        }
    }

    while (p < end) {
#if VYN_ENGINE_SSE2
        // Sixteen bytes at a time while a whole block and the byte after it are in the stretch
        // (a run of spaces is recognised by a space followed by a space), and, when truncating,
        // the byte before it too (a lone space after a tab is dropped).
        constexpr bool kNeedsBefore = M == Mode::CompressTruncate;
        while (end - p >= 17 && (!kNeedsBefore || p > begin)) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i spaces = _mm_cmpeq_epi8(block, _mm_set1_epi8(kSpace));
            __m128i special;
            if constexpr (M == Mode::Expand || M == Mode::ExpandStrip) {
                // Bytes 0..13: tab, LF and CR, plus a few rare controls that Step copies as is.
                special = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(13)), block);
            } else {
                special = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')),
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
            }
            if constexpr (M != Mode::Expand) {
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
                const __m128i nextSpaces = _mm_cmpeq_epi8(next, _mm_set1_epi8(kSpace));
                special = _mm_or_si128(special, _mm_and_si128(spaces, nextSpaces));
            }
            if constexpr (M == Mode::CompressTruncate) {
                const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
                const __m128i afterTab = _mm_cmpeq_epi8(before, _mm_set1_epi8(kTab));
                special = _mm_or_si128(special, _mm_and_si128(spaces, afterTab));
                if (column_ >= 240) {
                    // Column 255 may fall in this block, where a lone space is dropped.
                    special = _mm_or_si128(special, spaces);
                }
            }
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            writtenEnd = out + 16;
            if (mask == 0) {
                p += 16;
                out += 16;
                column_ = static_cast<std::uint8_t>(column_ + 16);
                continue;
            }
            const int ordinary = LowestBit(mask);
            p += ordinary;
            out += ordinary;
            column_ = static_cast<std::uint8_t>(column_ + ordinary);
            out = Step<M>(p, end, out, outStart);
        }
        if (p == end) {
            break;
        }
#endif
        out = Step<M>(p, end, out, outStart);
    }

    if (out > outStart) {
        lastWrittenIsTab_ = out[-1] == kTab;
    }
    if (writtenEnd < out) {
        writtenEnd = out;
    }
    if (writtenEnd_ == nullptr || writtenEnd > writtenEnd_) {
        writtenEnd_ = writtenEnd;
    }
    return out;
}
