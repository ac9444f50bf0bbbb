// Line index and column arithmetic for the text viewer. The index is built in the same pass that
// copies the bytes in, sixteen bytes at a time where the processor allows, because a text of a
// hundred megabytes must be shown in a fraction of a second.
#include "textview/TextLines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textlines {
namespace {

// Set bits of a sixteen-bit mask. The processor's own count is not in the baseline instruction
// set, and the library's stand-in for it costs more than the rest of the loop.
constexpr auto kBitsInByte = [] {
    std::array<std::uint8_t, 256> bits{};
    for (unsigned value = 0; value < 256; ++value)
        bits[value] = std::popcount(value);
    return bits;
}();

inline unsigned bitsIn(unsigned mask16) {
    return kBitsInByte[mask16 & 0xFF] + kBitsInByte[(mask16 >> 8) & 0xFF];
}

// Lines the bytes hold: one, plus one per CR and per LF that does not follow a CR.
std::size_t countLines(const char* text, std::uint32_t length) {
    std::size_t lines = 1;
    std::uint32_t at = 0;
#if defined(__SSE2__)
    // Byte-wide counters, summed up before any of them can overflow.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    if (length >= 16) {
        // The first byte has no byte before it: it is taken here, so that no block starts at 0.
        at = 1;
        lines += text[0] == '\r' || text[0] == '\n';
    }
    while (length - at >= 16) {
        __m128i counters = zero;
        for (int round = 0; round < 255 && length - at >= 16; ++round, at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at - 1));
            const __m128i returns = _mm_cmpeq_epi8(block, carriageReturn);
            const __m128i loneFeeds = _mm_andnot_si128(_mm_cmpeq_epi8(before, carriageReturn),
                                                       _mm_cmpeq_epi8(block, lineFeed));
            counters = _mm_sub_epi8(counters, _mm_or_si128(returns, loneFeeds));
        }
        const __m128i sums = _mm_sad_epu8(counters, zero);
        lines += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    bool afterCarriageReturn = at > 0 && text[at - 1] == '\r';
    for (; at < length; ++at) {
        if (text[at] == '\r' || (text[at] == '\n' && !afterCarriageReturn))
            ++lines;
        afterCarriageReturn = text[at] == '\r';
    }
    return lines;
}

// Running state of the index while the bytes go by.
struct Indexer {
    const char* text;  // the copy, written before it is looked at
    std::uint32_t* starts;
    std::size_t capacity;
    std::size_t count = 1;
    std::uint64_t widest = 0;
    std::uint32_t lineStart = 0;
    std::uint64_t tabsInLine = 0;

    // A CR or LF at `at`: ends the current line, or, as the LF of a CR LF, moves the start of the
    // line that the CR began.
    void lineBreakAt(std::uint32_t at) {
        if (text[at] == '\n' && at > 0 && text[at - 1] == '\r') {
            starts[count - 1] = at + 1;
        } else {
            widest = std::max<std::uint64_t>(widest, (at - lineStart) + 7 * tabsInLine);
            // The count made beforehand holds; the test only keeps a changing source harmless.
            if (count < capacity)
                starts[count++] = at + 1;
        }
        lineStart = at + 1;
        tabsInLine = 0;
    }

    // `destination` null: the bytes are only indexed.
    void scalar(const char* source, char* destination, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t at = from; at < to; ++at) {
            const char byte = source[at];
            if (destination != nullptr)
                destination[at] = byte;
            if (byte == '\n' || byte == '\r') {
                lineBreakAt(at);
            } else if (byte == '\t') {
                ++tabsInLine;
            }
        }
    }

    void finish(std::uint32_t length) {
        widest = std::max<std::uint64_t>(widest, (length - lineStart) + 7 * tabsInLine);
    }
};

}  // namespace

// Indexes the bytes at `source`, copying them to `destination` on the way when kCopy.
template <bool kCopy>
bool buildIndex(const char* source, char* destination, std::uint32_t length, BulkMemory& storage,
                std::size_t& count, std::uint64_t& widest) {
    const std::size_t lines = countLines(source, length);
    if (!storage.makeRoom(lines * sizeof(std::uint32_t)))
        return false;
    auto* starts = reinterpret_cast<std::uint32_t*>(storage.data());
    starts[0] = 0;
    Indexer indexer{kCopy ? destination : source, starts, lines};
    std::uint32_t at = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; length - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at));
        if constexpr (kCopy)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + at), block);
        unsigned breaks = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, carriageReturn))));
        unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tab)));
        while (breaks != 0) {
            const int bit = std::countr_zero(breaks);
            const unsigned before = (1u << bit) - 1;
            indexer.tabsInLine += bitsIn(tabs & before);
            tabs &= ~before;
            indexer.lineBreakAt(at + bit);
            breaks &= breaks - 1;
        }
        indexer.tabsInLine += bitsIn(tabs);
    }
#endif
    indexer.scalar(source, kCopy ? destination : nullptr, at, length);
    indexer.finish(length);
    count = indexer.count;
    widest = indexer.widest;
    return true;
}

bool copyAndIndex(const char* source, char* destination, std::uint32_t length, LineIndex& index) {
    if (buildIndex<true>(source, destination, length, index.storage_, index.count_,
                         index.widestBound_))
        return true;
    index.count_ = 0;
    index.widestBound_ = 0;
    return false;
}

bool indexText(const char* text, std::uint32_t length, LineIndex& index) {
    if (buildIndex<false>(text, nullptr, length, index.storage_, index.count_, index.widestBound_))
        return true;
    index.count_ = 0;
    index.widestBound_ = 0;
    return false;
}

Character characterAt(const char* at, const char* end) {
    const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at[i]); };
    const unsigned lead = byte(0);
    const Character single{static_cast<char32_t>(lead), 1};
    if (lead < 0x80)
        return single;
    const std::ptrdiff_t room = end - at;
    const auto continuation = [&](std::ptrdiff_t i) {
        return i < room && (byte(i) & 0xC0) == 0x80;
    };
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continuation(1))
            return single;
        return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return single;
        const char32_t code = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))
            return single;
        return {code, 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return single;
        const char32_t code = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                              ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        if (code < 0x10000 || code > 0x10FFFF)
            return single;
        return {code, 4};
    }
    return single;
}

std::size_t contentEnd(std::string_view text, const LineIndex& index, std::size_t line) {
    if (line + 1 >= index.size())
        return text.size();
    const std::size_t start = index[line];
    std::size_t end = index[line + 1];
    if (end > start && text[end - 1] == '\n')
        --end;
    if (end > start && text[end - 1] == '\r')
        --end;
    return end;
}

std::size_t lineOf(const LineIndex& index, std::size_t offset) {
    const auto after = std::upper_bound(index.begin(), index.end(), offset);
    return static_cast<std::size_t>(after - index.begin()) - 1;
}

std::size_t plainRun(const char* at, std::size_t limit) {
    std::size_t run = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    for (; limit - run >= 16; run += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + run));
        const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(block) |
                                                     _mm_movemask_epi8(_mm_cmpeq_epi8(block, tab)));
        if (stops != 0)
            return run + std::countr_zero(stops);
    }
#endif
    while (run < limit && static_cast<unsigned char>(at[run]) < 0x80 && at[run] != '\t')
        ++run;
    return run;
}

const char* skipToColumn(const char* at, const char* end, std::uint64_t& column,
                         std::uint64_t target) {
    while (at < end && column < target) {
        const std::size_t run = plainRun(at, std::min<std::uint64_t>(end - at, target - column));
        at += run;
        column += run;
        if (at >= end || column >= target)
            break;
        const Character character = characterAt(at, end);
        column = columnAfter(column, character.code);
        at += character.length;
    }
    return at;
}

std::uint64_t columnOf(std::string_view text, std::size_t lineStart, std::size_t offset) {
    const char* at = text.data() + lineStart;
    const char* const target = text.data() + std::min(offset, text.size());
    const char* const end = text.data() + text.size();
    std::uint64_t column = 0;
    while (at < target) {
        // Plain ASCII is by far the most common: one column a byte, no decoding.
        const std::size_t run = plainRun(at, static_cast<std::size_t>(target - at));
        at += run;
        column += run;
        if (at >= target)
            break;
        const Character character = characterAt(at, end);
        column = columnAfter(column, character.code);
        at += character.length;
    }
    return column;
}

std::size_t offsetNearColumn(std::string_view text, std::size_t lineStart, std::size_t lineEnd,
                             double column) {
    const char* const base = text.data();
    const char* const end = base + lineEnd;
    const char* at = base + lineStart;
    std::uint64_t current = 0;
    while (at < end) {
        const Character character = characterAt(at, end);
        const std::uint64_t next = columnAfter(current, character.code);
        if (static_cast<double>(next) > column) {
            const double toLeft = column - static_cast<double>(current);
            const double toRight = static_cast<double>(next) - column;
            return static_cast<std::size_t>(at - base) + (toRight < toLeft ? character.length : 0);
        }
        current = next;
        at += character.length;
    }
    return lineEnd;
}

std::size_t previousBoundary(std::string_view text, std::size_t lineStart, std::size_t offset) {
    if (offset <= lineStart)
        return lineStart;
    const char* const end = text.data() + offset;
    // A valid sequence ending here starts at a lead byte, which no shorter reading can straddle.
    for (std::size_t length = 4; length >= 2; --length) {
        if (offset - lineStart < length)
            continue;
        if (characterAt(end - length, end).length == length)
            return offset - length;
    }
    return offset - 1;
}

}  // namespace textlines
