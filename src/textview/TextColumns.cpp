// The text viewer's column arithmetic: reading bytes as characters and counting the columns they
// take, with plain ASCII (one column a byte) skipped 16 bytes at a time.
#include "textview/TextColumns.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textlines {

// Decodes one UTF-8 character at `at` without reading at or past `end`, though the lead byte is
// read unchecked, so `at` must be before `end`. A malformed, overlong, surrogate or out-of-range
// sequence reads as its lead byte alone with length 1, so a caller always moves on at least one
// byte. For example, C3 A9 gives 0xE9 with length 2.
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
    // 0xC0 and 0xC1 are left out because, as two-byte leads, they could only give values below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continuation(1))
            return single;
        return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return single;
        const char32_t code = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        // A value below 0x800 is an overlong three-byte form, and D800 to DFFF are surrogates:
        // each is read as its single lead byte.
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))
            return single;
        return {code, 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return single;
        const char32_t code = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                              ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        // For example, F4 90 80 80 decodes to 0x110000, which is past the last Unicode value, so
        // only the lead byte is taken.
        if (code < 0x10000 || code > 0x10FFFF)
            return single;
        return {code, 4};
    }
    return single;
}

// Counts bytes from `at`, up to `limit`, that are ASCII and not a tab. In the vector loop, the
// movemask of the block marks bytes with the high bit set, and the tab compare marks tabs. The
// lowest set bit of the two masks together is the first stop. For example, "ab\tc" gives 2.
std::size_t plainRun(const char* at, std::size_t limit) {
    std::size_t run = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    // The loop stops once fewer than 16 bytes are left, so no load reaches past `limit`; the byte
    // loop below finishes the rest.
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
        // Capping the run at `target - column` keeps plain bytes from passing the target. A tab or
        // a wide character may still carry `column` past it.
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

// The offset is clamped to the text's size. A character that starts before `offset` is decoded
// against the text's end and counted whole, even when `offset` falls inside it.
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

// At the first character whose end column passes `column`, this returns that character's start or
// its end, whichever is nearer. On a tie, toRight < toLeft is false, so the start is returned. For
// example, 2.5 over a character spanning columns 2 to 3 returns its start. A column beyond the
// line returns lineEnd.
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
