// The text is cut at its line ends; between them the bytes are copied in blocks, and only the
// blanks at the end of a block wait when trimming.
//
// Speed: most lines need no decision (no blank before their end, a line end already in the form
// asked for). Runs of such lines are found 64 bytes at a time: a block is searched for what
// would need one (a blank before a line end, a CR or an LF in the wrong form), and a block with
// none is passed at once. The run is then copied in one piece, or, when CR LF is asked for, in
// pieces between the lone LFs, each given its CR (on the engine's wide path, 32 bytes at a time
// whatever the lines: each lone LF's CR is put in by one byte expansion). The line that needs a
// decision goes through the line-by-line path, and the block search takes up again after it. Blank
// lines inside the run go out as they are, since text follows them; only those at the run's end are
// left to the line-by-line path, which holds them in case the text ends with them. The block search
// reads one byte past each block and leaves the last bytes of a chunk to the line-by-line path,
// which alone holds anything across a chunk's end.
#include "engine/LineHygiene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/EngineInstructions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VYN_HYGIENE_WIDE 1
#define VYN_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi2,avx2,bmi,bmi2,popcnt")))
#endif

namespace engine {

namespace {

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEndByte(unsigned char c) {
    return c == '\n' || c == '\r';
}

// What the block search looks for, each a byte with the byte after it.
struct Lookouts {
    bool blankBeforeEnd;  // trimming: a blank before a line end
    bool cr;              // to LF: any CR
    bool lf;              // to CR: any LF
    bool loneCr;          // to CR LF: a CR that no LF follows
};

// The bytes of a 64-byte block (read with the byte after it) that need a decision, one bit per
// byte, the first in bit 0.
inline std::uint64_t Lookout(const unsigned char* block, const Lookouts& lookouts) {
    std::uint64_t found = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    __m128i hits[4];
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        const __m128i next =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part + 1));
        hits[part] = _mm_setzero_si128();
        if (lookouts.blankBeforeEnd) {
            const __m128i blanks =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab));
            const __m128i nextEnds =
                _mm_or_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(next, cr));
            hits[part] = _mm_and_si128(blanks, nextEnds);
        }
        if (lookouts.cr)
            hits[part] = _mm_or_si128(hits[part], _mm_cmpeq_epi8(bytes, cr));
        if (lookouts.lf)
            hits[part] = _mm_or_si128(hits[part], _mm_cmpeq_epi8(bytes, lf));
        if (lookouts.loneCr)
            hits[part] = _mm_or_si128(
                hits[part], _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr)));
    }
    // Most blocks hold nothing: one test for all four parts.
    const __m128i any =
        _mm_or_si128(_mm_or_si128(hits[0], hits[1]), _mm_or_si128(hits[2], hits[3]));
    if (_mm_movemask_epi8(any) == 0)
        return 0;
    for (unsigned part = 0; part < 4; ++part)
        found |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits[part])))
            << (16 * part);
#else
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned char c = block[i], next = block[i + 1];
        const bool hit = (lookouts.blankBeforeEnd && IsBlank(c) && IsLineEndByte(next)) ||
                         (lookouts.cr && c == '\r') || (lookouts.lf && c == '\n') ||
                         (lookouts.loneCr && c == '\r' && next != '\n');
        found |= static_cast<std::uint64_t>(hit) << i;
    }
#endif
    return found;
}

// The first 64-byte block from `block` on, before the last 64 bytes up to `end`, that holds a
// byte needing a decision, with those bytes in `found`; or, with `found` 0, where the search
// stopped.
const unsigned char* FirstBlockToDecide(const unsigned char* block, const unsigned char* end,
                                        const Lookouts& lookouts, std::uint64_t& found) {
    for (; end - block > 64; block += 64) {
        if ((found = Lookout(block, lookouts)) != 0)
            return block;
    }
    return block;
}

#if VYN_HYGIENE_WIDE
// FirstBlockToDecide on the engine's wide path: one compare per byte sought covers the block.
VYN_WIDE const unsigned char* FirstBlockToDecideWide(const unsigned char* block,
                                                     const unsigned char* end,
                                                     const Lookouts& lookouts,
                                                     std::uint64_t& found) {
    const __m512i lf = _mm512_set1_epi8('\n'), cr = _mm512_set1_epi8('\r');
    const __m512i space = _mm512_set1_epi8(' '), tab = _mm512_set1_epi8('\t');
    for (; end - block > 64; block += 64) {
        const __m512i bytes = _mm512_loadu_si512(block);
        const __m512i next = _mm512_loadu_si512(block + 1);
        const __mmask64 crs = _mm512_cmpeq_epi8_mask(bytes, cr);
        std::uint64_t hits = 0;
        if (lookouts.blankBeforeEnd) {
            const __mmask64 blanks =
                _mm512_cmpeq_epi8_mask(bytes, space) | _mm512_cmpeq_epi8_mask(bytes, tab);
            const __mmask64 nextEnds =
                _mm512_cmpeq_epi8_mask(next, lf) | _mm512_cmpeq_epi8_mask(next, cr);
            hits |= blanks & nextEnds;
        }
        if (lookouts.cr)
            hits |= crs;
        if (lookouts.lf)
            hits |= _mm512_cmpeq_epi8_mask(bytes, lf);
        if (lookouts.loneCr)
            hits |= crs & ~_mm512_cmpeq_epi8_mask(next, lf);
        if ((found = hits) != 0)
            return block;
    }
    return block;
}
#endif

// The LFs of a 64-byte block and the CRs, one bit per byte, the first in bit 0.
inline void LineEndsOf(const unsigned char* block, std::uint64_t& lfs, std::uint64_t& crs) {
    lfs = crs = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        lfs |= static_cast<std::uint64_t>(
                   static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))))
               << (16 * part);
        crs |= static_cast<std::uint64_t>(
                   static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))))
               << (16 * part);
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        lfs |= static_cast<std::uint64_t>(block[i] == '\n') << i;
        crs |= static_cast<std::uint64_t>(block[i] == '\r') << i;
    }
#endif
}

// The start of the line that holds `at` (a line end's bytes are on the line they end), no
// earlier than `floor`; the byte at `at` is read.
inline const unsigned char* LineStartBefore(const unsigned char* floor, const unsigned char* at) {
    for (const unsigned char* q = at; q > floor; --q) {
        if (q[-1] == '\n' || (q[-1] == '\r' && *q != '\n'))
            return q;
    }
    return floor;
}

// Lines of blanks alone at the end of [from, lineStart) are left for the line-by-line path.
const unsigned char* AfterLastLineWithText(const unsigned char* from,
                                           const unsigned char* lineStart) {
    while (lineStart > from) {
        const unsigned char* const start = LineStartBefore(from, lineStart - 1);
        const auto blankOrEnd = [](unsigned char c) { return IsBlank(c) || IsLineEndByte(c); };
        if (!std::all_of(start, lineStart, blankOrEnd))
            break;
        lineStart = start;
    }
    return lineStart;
}

// Copies [from, to), a CR put before each LF that follows no CR; the byte before `from` is no CR.
// Lines are short, so a piece of up to 64 bytes with 64 bytes readable from its start goes in
// four 16-byte stores, and a longer one that has 16 bytes readable past it in 16-byte stores.
// The stores may reach past the piece by as many bytes as may be read past it: the output
// written so far is at most twice the input read, which leaves that room inside MaxFeedOutput.
// `readable` ends what may be read.
unsigned char* CopyWithCrBeforeLoneLf(const unsigned char* from, const unsigned char* to,
                                      const unsigned char* readable, unsigned char* out) {
    const unsigned char* copyFrom = from;
    const auto copyUpTo = [&](const unsigned char* lf) {
        const auto length = static_cast<std::size_t>(lf - copyFrom);
#if defined(__SSE2__)
        if (length <= 64 && readable - copyFrom >= 64) {
            for (std::size_t at = 0; at < 64; at += 16)  // the same stores for any short line
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(copyFrom + at)));
        } else if (readable - lf >= 16) {
            for (std::size_t at = 0; at < length; at += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(copyFrom + at)));
        } else {
            std::memcpy(out, copyFrom, length);
        }
#else
        std::memcpy(out, copyFrom, length);
#endif
        out += length;
        *out++ = '\r';
        copyFrom = lf;  // the LF goes with the next piece
    };
    std::uint64_t crBefore = 0;  // bit 0: the byte before the block is a CR
    const unsigned char* block = from;
    for (; to - block >= 64; block += 64) {
        std::uint64_t lfs = 0, crs = 0;
        LineEndsOf(block, lfs, crs);
        for (std::uint64_t lone = lfs & ~((crs << 1) | crBefore); lone; lone &= lone - 1)
            copyUpTo(block + __builtin_ctzll(lone));
        crBefore = crs >> 63;
    }
    for (; block < to; ++block) {
        if (*block == '\n' && !(block > from && block[-1] == '\r'))
            copyUpTo(block);
    }
    const auto length = static_cast<std::size_t>(to - copyFrom);
    std::memcpy(out, copyFrom, length);
    return out + length;
}

#if VYN_HYGIENE_WIDE
// CopyWithCrBeforeLoneLf on the engine's wide path: 32 bytes at a time, however many lines they
// hold, without a branch on what they hold. One expansion puts the 32 bytes in their places of
// the 32 + k bytes out (k lone LFs) and a CR before each lone LF, and a masked store writes
// exactly the 32 + k bytes. The last bytes go through the 16-byte copy.
VYN_WIDE unsigned char* CopyWithCrBeforeLoneLfWide(const unsigned char* from,
                                                   const unsigned char* to,
                                                   const unsigned char* readable,
                                                   unsigned char* out) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m512i crs = _mm512_set1_epi8('\r');
    std::uint32_t crBefore = 0;  // bit 0: the byte before the piece is a CR
    const unsigned char* piece = from;
    for (; to - piece >= 32; piece += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece));
        const auto lfs =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lf)));
        const auto crsIn =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, cr)));
        const std::uint32_t lone = lfs & ~((crsIn << 1) | crBefore);
        crBefore = crsIn >> 31;
        // Each byte takes two places in a 64-bit string: the odd one holds the byte, the even one
        // below it a CR, and it is there only before a lone LF. Gathering the byte places among
        // the places there gives where the 32 bytes go in the 32 + k out; the others take CRs.
        constexpr std::uint64_t kBytePlaces = 0xAAAAAAAAAAAAAAAA, kCrPlaces = 0x5555555555555555;
        const std::uint64_t there = _pdep_u64(lone, kCrPlaces) | kBytePlaces;
        const std::uint64_t bytesAt = _pext_u64(kBytePlaces, there);
        const unsigned length = 32 + static_cast<unsigned>(__builtin_popcount(lone));
        const std::uint64_t written = _bzhi_u64(~std::uint64_t{0}, length);
        const __m512i expanded =
            _mm512_mask_expand_epi8(crs, bytesAt, _mm512_castsi256_si512(bytes));
        _mm512_mask_storeu_epi8(out, written, expanded);
        out += length;
    }
    if (piece == to)
        return out;
    // The byte before `piece` is a CR only when crBefore says so; the narrow copy's premise is
    // that it is not, so a tail that starts with the LF of a CR LF moves that LF over first.
    if (crBefore && *piece == '\n') {
        *out++ = '\n';
        ++piece;
    }
    return CopyWithCrBeforeLoneLf(piece, to, readable, out);
}
#endif

}  // namespace

LineHygiene::LineHygiene(const HygieneOptions& options)
    : options_(options), wide_(EngineInstructions().Current() == kWideEngineInstructions) {}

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

// Whether the block search may run: nothing held from the lines before, and no line end to hold
// back at the text's end.
bool LineHygiene::QuietLinesAllowed() const {
    return !options_.removeFinalLineEnds && held_.empty() && blankLines_.empty() &&
           lineEndsHeld_.empty();
}

// Copies the whole lines from p on that need no decision (a CR put before each lone LF when CR LF
// is asked for), and returns the start of the first line that does (p when that is the first).
// A line needs one when a blank ends it (trimming) or its line end takes another form.
const unsigned char* LineHygiene::QuietLines(const unsigned char* p, const unsigned char* end,
                                             unsigned char*& out) {
    const LineEndForm form = options_.lineEnds;
    const Lookouts lookouts = {options_.trimTrailing, form == LineEndForm::Lf,
                               form == LineEndForm::Cr, form == LineEndForm::CrLf};
    const bool anyLookout = lookouts.blankBeforeEnd || form != LineEndForm::Keep;
    const unsigned char* block = p;
    const unsigned char* lineStart = nullptr;
    if (anyLookout) {
        std::uint64_t found = 0;
#if VYN_HYGIENE_WIDE
        block = wide_ ? FirstBlockToDecideWide(block, end, lookouts, found)
                      : FirstBlockToDecide(block, end, lookouts, found);
#else
        block = FirstBlockToDecide(block, end, lookouts, found);
#endif
        if (found)
            lineStart = LineStartBefore(p, block + __builtin_ctzll(found));
    } else {
        block += (static_cast<std::size_t>(end - block) - 1) / 64 * 64;
    }
    if (lineStart == nullptr)
        lineStart = LineStartBefore(p, block);
    if (options_.dropBlankLinesAtEnd)
        lineStart = AfterLastLineWithText(p, lineStart);
    if (lineStart == p)
        return p;
    if (form == LineEndForm::CrLf) {
#if VYN_HYGIENE_WIDE
        out = wide_ ? CopyWithCrBeforeLoneLfWide(p, lineStart, end, out)
                    : CopyWithCrBeforeLoneLf(p, lineStart, end, out);
#else
        out = CopyWithCrBeforeLoneLf(p, lineStart, end, out);
#endif
    } else {
        std::memcpy(out, p, static_cast<std::size_t>(lineStart - p));
        out += lineStart - p;
    }
    endsInLineEnd_ = true;
    lineHasText_ = false;
    lineShown_ = false;
    return lineStart;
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
        if (end - p > 64 && QuietLinesAllowed()) {
            p = QuietLines(p, end, out);
            if (p == end)
                break;
        }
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

}  // namespace engine
