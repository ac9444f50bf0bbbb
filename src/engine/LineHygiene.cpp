// The text is cut at its line ends; between them the bytes are copied in blocks, and only the
// blanks at the end of a block wait when trimming.
//
// Speed: most lines need no decision (no blank before their end, a line end already in the form
// asked for, some text on the line). Runs of such lines are found 64 bytes at a time, from masks
// of the line ends and blanks in the block, and copied in one piece (with a CR put before each
// lone LF when CR LF is asked for); the first line that needs a decision goes through the
// line-by-line path, and the block search takes up again after it. The block search reads one
// byte past each block, to see the byte after a blank or a CR, and leaves the last bytes of a
// chunk to the line-by-line path, which alone holds anything across a chunk's end.
#include "engine/LineHygiene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEndByte(unsigned char c) {
    return c == '\n' || c == '\r';
}

// One bit per byte of a 64-byte block, the first byte in bit 0.
struct BlockMasks {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t blank = 0;
};

#if defined(__SSE2__)
inline std::uint64_t Matches(__m128i bytes, __m128i wanted) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
}
#endif

inline BlockMasks MasksOf(const unsigned char* block) {
    BlockMasks masks;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        masks.lf |= Matches(bytes, lf) << (16 * part);
        masks.cr |= Matches(bytes, cr) << (16 * part);
        masks.blank |= (Matches(bytes, space) | Matches(bytes, tab)) << (16 * part);
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        masks.lf |= block[i] == '\n' ? bit : 0;
        masks.cr |= block[i] == '\r' ? bit : 0;
        masks.blank |= IsBlank(block[i]) ? bit : 0;
    }
#endif
    return masks;
}

// What the block search looks for in a block, each a byte at i with the byte at i + 1.
struct Lookouts {
    bool blankBeforeEnd;       // a blank before a line end
    bool cr;                   // any CR
    bool lf;                   // any LF
    bool endBeforeBlankOrEnd;  // a line end before a blank or another line end
};

// Whether a block of 64 bytes (and the byte after it) holds anything looked out for: a block
// that holds nothing goes out as it is, without working out where its lines end.
inline bool AnyLookout(const unsigned char* block, const Lookouts& lookouts) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    __m128i found = _mm_setzero_si128();
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        const __m128i next =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part + 1));
        const __m128i crs = _mm_cmpeq_epi8(bytes, cr);
        const __m128i lfs = _mm_cmpeq_epi8(bytes, lf);
        const __m128i nextEnds = _mm_or_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(next, cr));
        const __m128i nextBlanks =
            _mm_or_si128(_mm_cmpeq_epi8(next, space), _mm_cmpeq_epi8(next, tab));
        if (lookouts.blankBeforeEnd) {
            const __m128i blanks =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab));
            found = _mm_or_si128(found, _mm_and_si128(blanks, nextEnds));
        }
        if (lookouts.cr)
            found = _mm_or_si128(found, crs);
        if (lookouts.lf)
            found = _mm_or_si128(found, lfs);
        if (lookouts.endBeforeBlankOrEnd)
            found = _mm_or_si128(
                found, _mm_and_si128(_mm_or_si128(crs, lfs), _mm_or_si128(nextBlanks, nextEnds)));
    }
    return _mm_movemask_epi8(found) != 0;
#else
    for (unsigned i = 0; i < 64; ++i) {
        const bool end = IsLineEndByte(block[i]), nextEnd = IsLineEndByte(block[i + 1]);
        if ((lookouts.blankBeforeEnd && IsBlank(block[i]) && nextEnd) ||
            (lookouts.cr && block[i] == '\r') || (lookouts.lf && block[i] == '\n') ||
            (lookouts.endBeforeBlankOrEnd && end && (nextEnd || IsBlank(block[i + 1]))))
            return true;
    }
    return false;
#endif
}

// The start of the line that holds `at` (a line end's last byte is on the line it ends), no
// earlier than `floor`.
inline const unsigned char* LineStartBefore(const unsigned char* floor, const unsigned char* at) {
    for (const unsigned char* q = at; q > floor; --q) {
        if (q[-1] == '\n' || (q[-1] == '\r' && *q != '\n'))
            return q;
    }
    return floor;
}

inline std::uint64_t BitIf(bool condition, unsigned bit) {
    return static_cast<std::uint64_t>(condition) << bit;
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

// Whether the block search may run: nothing held from the lines before, and no line end to hold
// back at the text's end.
bool LineHygiene::QuietLinesAllowed() const {
    return !options_.removeFinalLineEnds && held_.empty() && blankLines_.empty() &&
           lineEndsHeld_.empty();
}

// Copies the whole lines from p on that go out unchanged but for a CR before each lone LF when CR
// LF is asked for, and returns the start of the first line that needs the line-by-line path (p
// when that is the first). A line needs it when a blank ends it (trimming), when its line end
// takes another form, or when it holds nothing but blanks (dropping the blank lines at the end).
const unsigned char* LineHygiene::QuietLines(const unsigned char* p, const unsigned char* end,
                                             unsigned char*& out) {
    const bool trim = options_.trimTrailing;
    const LineEndForm form = options_.lineEnds;
    const bool dropBlankLines = options_.dropBlankLinesAtEnd;
    const unsigned char* copyFrom = p;   // bytes from here on are not written yet
    const unsigned char* lineStart = p;  // the lines before it need no decision
    std::uint64_t crBefore = 0;          // bit 0: the byte before the block is a CR
    // Dropping blank lines: bit 0 when a line starts with the block, and when a run of blanks
    // that started a line goes on into it.
    std::uint64_t startsWithBlock = dropBlankLines && !lineShown_ ? 1 : 0;
    std::uint64_t blanksGoOn = 0;
    // A block with none of these needs no decision and has no lone LF to change.
    const Lookouts lookouts = {trim, form == LineEndForm::Lf || form == LineEndForm::CrLf,
                               form == LineEndForm::Cr || form == LineEndForm::CrLf,
                               dropBlankLines};
    const unsigned char* block = p;
    for (; end - block > 64; block += 64) {
        if ((startsWithBlock | blanksGoOn) == 0 && !AnyLookout(block, lookouts)) {
            crBefore = 0;  // no CR looked out for in the block, or any CR before an LF
            continue;
        }
        const BlockMasks masks = MasksOf(block);
        const unsigned char next = block[64];
        const std::uint64_t ends = masks.lf | masks.cr;
        const std::uint64_t lfNext = (masks.lf >> 1) | BitIf(next == '\n', 63);
        const std::uint64_t endNext = (ends >> 1) | BitIf(IsLineEndByte(next), 63);
        // The last byte of each line end: an LF, or a CR that no LF follows.
        const std::uint64_t lineLast = masks.lf | (masks.cr & ~lfNext);
        std::uint64_t decide = 0;  // a byte in a line that needs the line-by-line path
        if (trim)
            decide |= masks.blank & endNext;
        switch (form) {
            case LineEndForm::Keep:
                break;
            case LineEndForm::Lf:
                decide |= masks.cr;
                break;
            case LineEndForm::CrLf:
                decide |= masks.cr & ~lfNext;
                break;
            case LineEndForm::Cr:
                decide |= masks.lf;
                break;
        }
        if (dropBlankLines) {
            const std::uint64_t starts = (lineLast << 1) | startsWithBlock;
            startsWithBlock = lineLast >> 63;
            // Adding a line's first blank to the blanks carries through the run they start, up
            // to the first byte after it: a line of blanks alone when that byte is a line end.
            std::uint64_t sum = 0;
            const bool carried = __builtin_add_overflow(masks.blank, starts & masks.blank, &sum);
            const bool carriedOn = __builtin_add_overflow(sum, blanksGoOn, &sum);
            blanksGoOn = carried || carriedOn;
            decide |= ((sum & ~masks.blank) | starts) & ends;
        }
        const std::uint64_t loneLf =
            form == LineEndForm::CrLf ? masks.lf & ~((masks.cr << 1) | crBefore) : 0;
        crBefore = masks.cr >> 63;
        const std::uint64_t before = decide ? (decide & (0 - decide)) - 1 : ~std::uint64_t{0};
        for (std::uint64_t each = loneLf & before; each; each &= each - 1) {
            const unsigned char* lf = block + __builtin_ctzll(each);
            const auto length = static_cast<std::size_t>(lf - copyFrom);
            std::memcpy(out, copyFrom, length);
            out += length;
            *out++ = '\r';
            copyFrom = lf;
        }
        if (const std::uint64_t lastEnds = lineLast & before) {
            lineStart = block + 64 - __builtin_clzll(lastEnds);
        } else if (decide) {
            lineStart = LineStartBefore(lineStart, block);  // its line started in a block passed
        }
        if (decide)
            break;
    }
    if (end - block <= 64)
        lineStart = LineStartBefore(lineStart, block);
    const auto length = static_cast<std::size_t>(lineStart - copyFrom);
    std::memcpy(out, copyFrom, length);
    out += length;
    if (lineStart != p) {
        endsInLineEnd_ = true;
        lineHasText_ = false;
        lineShown_ = false;
    }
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
