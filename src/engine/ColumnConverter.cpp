// The rules are GNU's, byte by byte: a state machine over one line that knows its column, its
// place in the stop list, and (compressing) the spaces it holds. What makes it fast is that most
// bytes need none of that: printable ASCII only moves the column, so runs of it are copied 32
// bytes at a time while the same loads are searched for the next byte that needs a decision (a
// tab, a line end, a control below 14, a byte of a UTF-8 character, and when compressing a space
// next to another blank or a line end). A run of spaces is then taken stop by stop, not byte by
// byte. Block stores may pass the end of what is written by up to kSlack bytes.
#include "engine/ColumnConverter.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/EngineInstructions.h"
#include "engine/internal/SpaceRun.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VYN_COLUMNS_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VYN_COLUMNS_WIDE 1
#define VYN_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")))
#endif

namespace engine {

namespace {

inline bool IsLineEnd(unsigned char c) {
    return c == '\n' || c == '\r';
}

inline bool IsContinuation(unsigned char c) {
    return (c & 0xc0) == 0x80;
}

// A byte that may need a decision whatever follows it.
inline bool Decides(unsigned char c) {
    return c <= 13 || c >= 0x80;
}

// Writes `count` spaces; stores 32 bytes when count is smaller (room: kSlack).
inline unsigned char* Spaces(unsigned char* out, std::size_t count) {
    std::memset(out, ' ', std::max<std::size_t>(count, 32));
    return out + count;
}

// The columns of a decoded character as a terminal shows it.
inline unsigned Columns(utf8proc_int32_t codepoint) {
    return static_cast<unsigned>(utf8proc_charwidth(codepoint));
}

// A run of bytes that need no decision, and where the last line in it starts (null when the
// run holds no line end).
struct PlainBytes {
    std::size_t length = 0;
    const unsigned char* lineStart = nullptr;
};

// Copies the bytes at p that need no decision: printable ASCII, line ends (which only start the
// count again), and spaces unless `compressing`, when only a space between two other printable
// bytes goes on (it stays a space whatever column it reaches), and none when `everySpace` decides
// (a list of stops that ends: a blank past its last stop leaves the rest of the line as it is,
// even where a backspace later goes back before that stop). `afterBlank`: the byte before p was
// a blank or a line end. May store up to 31 bytes past the run.
inline PlainBytes PlainRun(const unsigned char* p, const unsigned char* end, unsigned char* out,
                           bool compressing, bool everySpace, bool afterBlank) {
    PlainBytes run;
    const unsigned char* q = p;
#if VYN_COLUMNS_SSE2
    const __m128i thirteen = _mm_set1_epi8(13);
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    std::uint32_t blankBefore = afterBlank ? 1u : 0u;
    while (end - q >= 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
        // 13 or less, or 0x80 or more (the sign bit the mask takes).
        const std::uint32_t special =
            static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(low, thirteen), low), low))) |
            static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(high, thirteen), high), high)))
                << 16;
        const std::uint32_t ends =
            static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(low, lf), _mm_cmpeq_epi8(low, cr)))) |
            static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(high, lf), _mm_cmpeq_epi8(high, cr))))
                << 16;
        std::uint32_t decides = special & ~ends;
        if (compressing) {
            const std::uint32_t spaces =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, space))) |
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, space))) << 16;
            // A space decides when a blank, a line end or a special byte is next to it; the
            // byte after the block is not known yet.
            decides |= everySpace ? spaces
                                  : spaces & ((spaces | special) >> 1 | (spaces | ends) << 1 |
                                              blankBefore | 0x80000000u);
        }
        const unsigned taken = decides ? static_cast<unsigned>(__builtin_ctz(decides)) : 32;
        const std::uint32_t endsTaken = taken == 32 ? ends : ends & ((1u << taken) - 1);
        if (endsTaken)
            run.lineStart = q + (32 - static_cast<unsigned>(__builtin_clz(endsTaken)));
        if (decides) {
            run.length = static_cast<std::size_t>(q - p) + taken;
            return run;
        }
        blankBefore = ends >> 31;
        q += 32;
        out += 32;
    }
#endif
    while (q < end) {
        const unsigned char c = *q;
        if (IsLineEnd(c)) {
            run.lineStart = q + 1;
        } else if (Decides(c) || (compressing && c == ' ')) {
            break;
        }
        *out++ = c;
        ++q;
    }
    run.length = static_cast<std::size_t>(q - p);
    return run;
}

#if VYN_COLUMNS_WIDE
// PlainRun 64 bytes at a time with the wide instructions; the last bytes go the baseline way.
VYN_WIDE PlainBytes PlainRunWide(const unsigned char* p, const unsigned char* end,
                                 unsigned char* out, bool compressing, bool everySpace,
                                 bool afterBlank) {
    PlainBytes run;
    const unsigned char* q = p;
    const __m512i thirteen = _mm512_set1_epi8(13);
    const __m512i space = _mm512_set1_epi8(' ');
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i cr = _mm512_set1_epi8('\r');
    std::uint64_t blankBefore = afterBlank ? 1u : 0u;
    while (end - q >= 64) {
        const __m512i bytes = _mm512_loadu_si512(q);
        _mm512_storeu_si512(out, bytes);
        const std::uint64_t special =
            _mm512_cmple_epu8_mask(bytes, thirteen) | _mm512_movepi8_mask(bytes);
        const std::uint64_t ends =
            _mm512_cmpeq_epi8_mask(bytes, lf) | _mm512_cmpeq_epi8_mask(bytes, cr);
        std::uint64_t decides = special & ~ends;
        if (compressing) {
            const std::uint64_t spaces = _mm512_cmpeq_epi8_mask(bytes, space);
            decides |= everySpace ? spaces
                                  : spaces & ((spaces | special) >> 1 | (spaces | ends) << 1 |
                                              blankBefore | 0x8000000000000000u);
        }
        const unsigned taken = decides ? static_cast<unsigned>(__builtin_ctzll(decides)) : 64;
        const std::uint64_t endsTaken =
            taken == 64 ? ends : ends & ((std::uint64_t{1} << taken) - 1);
        if (endsTaken)
            run.lineStart = q + (64 - static_cast<unsigned>(__builtin_clzll(endsTaken)));
        if (decides) {
            run.length = static_cast<std::size_t>(q - p) + taken;
            return run;
        }
        blankBefore = ends >> 63;
        q += 64;
        out += 64;
    }
    const bool tailAfterBlank = q == p ? afterBlank : (q[-1] == ' ' || IsLineEnd(q[-1]));
    const PlainBytes tail = PlainRun(q, end, out, compressing, everySpace, tailAfterBlank);
    run.length = static_cast<std::size_t>(q - p) + tail.length;
    if (tail.lineStart)
        run.lineStart = tail.lineStart;
    return run;
}
#endif

// Copies the line up to and including its line end (or to `end`); returns the bytes copied and
// whether they ended the line.
inline std::size_t RestOfLine(const unsigned char* p, const unsigned char* end, unsigned char* out,
                              bool& ended) {
    const unsigned char* q = p;
#if VYN_COLUMNS_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - q >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        const unsigned ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
        if (ends) {
            ended = true;
            return static_cast<std::size_t>(q - p) + static_cast<unsigned>(__builtin_ctz(ends)) + 1;
        }
        q += 16;
        out += 16;
    }
#endif
    while (q < end) {
        const unsigned char c = *q++;
        *out++ = c;
        if (IsLineEnd(c)) {
            ended = true;
            break;
        }
    }
    return static_cast<std::size_t>(q - p);
}

}  // namespace

// One Feed's work. The line's state lives here, in a local object, while the loop runs: stores
// through `out` may alias the converter's members, which would make the compiler reload them
// after every write.
class ColumnConverter::Pass {
  public:
    Pass(const ColumnConverter& converter, unsigned char* out)
        : stops_(converter.stops_),
          width_(converter.width_),
          toTabs_(converter.toTabs_),
          leadingOnly_(converter.leadingOnly_),
          uniform_(!converter.stops_.IsList()),
          line(converter.line_),
          out(out) {}

    std::uint64_t NextStop(bool& pastLast) {
        if (uniform_ && line.column <= UINT32_MAX) {
            // The common case, without the wide division.
            const auto column = static_cast<std::uint32_t>(line.column);
            pastLast = false;
            return column + (width_ - column % width_);
        }
        return stops_.Next(line.column, width_, line.stopIndex, pastLast);
    }

    void StartLine() { line = Line(); }

    void FlushBlanks() {
        if (line.heldSpaces == 0)
            return;
        std::uint32_t spaces = line.heldSpaces;
        // A blank that reached a stop on its own, followed by more blanks, is a tab after all.
        if (spaces > 1 && line.oneBlankBeforeStop) {
            *out++ = '\t';
            --spaces;
        }
        line.heldSpaces = 0;
        line.oneBlankBeforeStop = false;
        out = Spaces(out, spaces);
    }

    // A byte that is not a blank or a line end: held spaces go out before it.
    void Other(unsigned columns) {
        line.column += columns;
        line.afterBlank = false;
        if (leadingOnly_)
            line.converting = false;
        FlushBlanks();
    }

    void Backspace() {
        line.column -= line.column != 0;
        line.stopIndex -= line.stopIndex != 0;
        Other(0);
        *out++ = '\b';
    }

    void ExpandTab() {
        bool pastLast = false;
        std::uint64_t next = NextStop(pastLast);
        if (pastLast)
            next = line.column + 1;  // past the last stop a tab is one space
        out = Spaces(out, static_cast<std::size_t>(next - line.column));
        line.column = next;
    }

    void CompressTab() {
        bool pastLast = false;
        const std::uint64_t next = NextStop(pastLast);
        if (pastLast) {
            PastLastStop();
            *out++ = '\t';
            return;
        }
        line.column = next;
        ReachStop();
    }

    // `count` spaces when compressing, taken stop by stop.
    void CompressSpaces(std::size_t count) {
        while (count > 0) {
            bool pastLast = false;
            const std::uint64_t next = NextStop(pastLast);
            if (pastLast) {
                PastLastStop();
                out = Spaces(out, count);
                return;
            }
            const std::uint64_t gap = next - line.column;
            if (gap > count) {
                // Not yet known whether these spaces become a tab.
                line.column += count;
                line.heldSpaces += static_cast<std::uint32_t>(count);
                line.afterBlank = true;
                return;
            }
            if (gap == 1 && !line.afterBlank) {
                // One space after other text reaches the stop: a tab only if more blanks follow.
                line.column = next;
                line.heldSpaces = 1;
                line.oneBlankBeforeStop = true;
                line.afterBlank = true;
                --count;
                continue;
            }
            line.column = next;
            count -= static_cast<std::size_t>(gap);
            ReachStop();
        }
    }

    // `count` spaces followed by a byte that is not a blank: their fate is known at once.
    void CompressSpacesBeforeText(std::size_t count) {
        if (!uniform_ || line.heldSpaces || line.column + count > UINT32_MAX) {
            CompressSpaces(count);
            return;
        }
        const auto column = static_cast<std::uint32_t>(line.column);
        const auto after = static_cast<std::uint32_t>(column + count);
        const std::uint32_t firstStop = column + (width_ - column % width_);
        const bool afterText = !line.afterBlank;
        line.column = after;
        line.afterBlank = true;
        if (after < firstStop || (count == 1 && afterText)) {
            out = Spaces(out, count);  // no stop reached, or one space after text
            return;
        }
        // A tab for every stop reached, then the spaces past the last one.
        const std::uint32_t past = after - firstStop;
        const std::uint32_t tabs = 1 + past / width_;
        std::memset(out, '\t', std::max<std::uint32_t>(tabs, 32));
        out = Spaces(out + tabs, past % width_);
    }

    const TabStops& stops_;
    const unsigned width_;
    const bool toTabs_;
    const bool leadingOnly_;
    const bool uniform_;
    Line line;
    unsigned char* out;

  private:
    // The blanks reach a stop: one tab in place of the held spaces, after a tab for a space that
    // reached the stop before on its own.
    void ReachStop() {
        if (line.heldSpaces && line.oneBlankBeforeStop)
            *out++ = '\t';
        line.heldSpaces = 0;
        line.oneBlankBeforeStop = false;
        line.afterBlank = true;
        *out++ = '\t';
    }

    // Past the last stop of a list the rest of the line stays as it is.
    void PastLastStop() {
        line.converting = false;
        FlushBlanks();
    }
};

ColumnConverter::ColumnConverter(ConversionDirection direction, unsigned width,
                                 const TabStops& stops, bool leadingOnly)
    : stops_(stops),
      width_(width),
      gap_(std::max(1u, stops.LargestGap(width))),
      toTabs_(direction != TabsToSpaces),
      leadingOnly_(leadingOnly),
      wide_(EngineInstructions().Current() == kWideEngineInstructions) {
    // The masks of the wide path for a stop every `width` columns.
    for (unsigned phase = 0; phase < width_ && phase < 32; ++phase) {
        for (unsigned i = 0; i < 64; ++i) {
            if ((phase + i + 1) % width_ == 0)
                stopsAt_[phase] |= std::uint64_t{1} << i;
        }
    }
    for (unsigned n = 0; n < sizeof phaseOf_; ++n)
        phaseOf_[n] = static_cast<std::uint8_t>(n % width_);
}

#if VYN_COLUMNS_WIDE
namespace {

// Spreads each set bit of `generate` down through the run of set bits of `runs` it stands in, at
// most `reach` - 1 places: bit i comes out set when some bit j of `generate`, i <= j < i + reach,
// is set and bits i..j of `runs` all are. Below the highest tab of a run of spaces another tab
// (or that one) is never a width away, so the width is reach enough.
inline std::uint64_t FillDownThroughRuns(std::uint64_t generate, std::uint64_t runs,
                                         unsigned reach) {
    std::uint64_t filled = generate;
    for (unsigned shift = 1; shift < reach; shift *= 2) {
        filled |= runs & (filled >> shift);
        runs &= runs >> shift;
    }
    return filled;
}

// Compressing with a stop every `width` columns on the wide path, while no spaces are held: each
// block of 64 bytes is settled with masks, without a branch per run of spaces. Up to the first
// byte that needs the general path (a tab, a control, a UTF-8 byte) and the spaces right before
// it: a run of two or more spaces (or one at a line's start) becomes a tab at every space that
// reaches a stop, the spaces before that space in the run go, and the spaces after the last stop
// stay; a single space after text stays. The tabs are blended in and the bytes that stay packed
// together (vpcompressb). `stopsAt[phase]` has bit i set when the byte i places after a column of
// that phase reaches a stop, and `phaseOf[n]` is n mod width. Returns where the general path goes
// on, with the column and whether a blank or a line end came just before.
VYN_WIDE const unsigned char* CompressPlainWide(const unsigned char* q, const unsigned char* end,
                                                unsigned char*& outRef, std::uint64_t& columnRef,
                                                bool& afterBlankRef, const std::uint64_t* stopsAt,
                                                const std::uint8_t* phaseOf, unsigned width) {
    unsigned char* out = outRef;
    std::uint64_t column = columnRef;
    bool afterBlank = afterBlankRef;
    unsigned phase = static_cast<unsigned>(column % width);
    const __m512i thirteen = _mm512_set1_epi8(13);
    const __m512i space = _mm512_set1_epi8(' ');
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i tabs = _mm512_set1_epi8('\t');
    while (end - q >= 64) {
        const __m512i bytes = _mm512_loadu_si512(q);
        const std::uint64_t special =
            _mm512_cmple_epu8_mask(bytes, thirteen) | _mm512_movepi8_mask(bytes);
        const std::uint64_t ends =
            _mm512_cmpeq_epi8_mask(bytes, lf) | _mm512_cmpeq_epi8_mask(bytes, cr);
        const std::uint64_t spaces = _mm512_cmpeq_epi8_mask(bytes, space);
        // The part settled here: up to the first byte for the general path, less the spaces
        // right before it, whose fate depends on what follows.
        const std::uint64_t others = special & ~ends;
        const unsigned first = others ? static_cast<unsigned>(__builtin_ctzll(others)) : 64;
        const std::uint64_t upToFirst =
            first == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << first) - 1;
        const std::uint64_t textBefore = ~spaces & upToFirst;
        const unsigned settled =
            textBefore ? 64 - static_cast<unsigned>(__builtin_clzll(textBefore)) : 0;
        if (settled == 0)
            break;
        const std::uint64_t part =
            settled == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << settled) - 1;
        // Where each line in the part starts, and the spaces that reach a stop.
        const std::uint64_t lineEnds = ends & part;
        std::uint64_t reach = stopsAt[phase];
        for (std::uint64_t left = lineEnds; left; left &= left - 1) {
            const unsigned start = static_cast<unsigned>(__builtin_ctzll(left)) + 1;
            const std::uint64_t from = start == 64 ? 0 : ~std::uint64_t{0} << start;
            reach = (reach & ~from) | (start == 64 ? 0 : stopsAt[0] << start);
        }
        // A space alone after text stays whatever column it reaches.
        const std::uint64_t blankBefore = spaces << 1 | lineEnds << 1 | std::uint64_t{afterBlank};
        const std::uint64_t alone = spaces & ~blankBefore & ~(spaces >> 1);
        const std::uint64_t runs = spaces & ~alone & part;
        const std::uint64_t tabbed = runs & reach;
        const std::uint64_t gone = FillDownThroughRuns(tabbed, runs, width) & ~tabbed;
        const std::uint64_t kept = part & ~gone;
        const __m512i written = _mm512_mask_blend_epi8(tabbed, bytes, tabs);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, written));
        out += __builtin_popcountll(kept);
        if (lineEnds) {
            const unsigned lastEnd = 63 - static_cast<unsigned>(__builtin_clzll(lineEnds));
            column = settled - lastEnd - 1;
            afterBlank = column == 0;
            phase = phaseOf[column];
        } else {
            column += settled;
            afterBlank = false;
            phase = phaseOf[phase + settled];
        }
        q += settled;
        if (first < 64)
            break;  // the general path takes the byte (and the spaces before it)
    }
    outRef = out;
    columnRef = column;
    afterBlankRef = afterBlank;
    return q;
}

}  // namespace
#endif

std::size_t ColumnConverter::Feed(const unsigned char* input, std::size_t inputLength,
                                  unsigned char* output) {
    const unsigned char* p = input;
    const unsigned char* const end = input + inputLength;
    Pass pass(*this, output);
    if (cutLength_ && p < end)
        p += FinishCutCharacter(p, end, pass);
    const bool wholeLine = !leadingOnly_;
    const bool toTabs = toTabs_;
    const bool everySpace = toTabs && stops_.IsList() && stops_.after == TabStops::After::None;
    while (p < end) {
        if (!pass.line.converting) {
            bool ended = false;
            const std::size_t length = RestOfLine(p, end, pass.out, ended);
            p += length;
            pass.out += length;
            if (ended)
                pass.StartLine();
            continue;
        }
        // Held spaces before printable text stay spaces: they go out now, and the text with them.
        if (wholeLine && pass.line.heldSpaces && *p > ' ' && *p < 0x80)
            pass.FlushBlanks();
        if (wholeLine && pass.line.heldSpaces == 0) {
#if VYN_COLUMNS_WIDE
            if (wide_ && toTabs && !stops_.IsList()) {
                p = CompressPlainWide(p, end, pass.out, pass.line.column, pass.line.afterBlank,
                                      stopsAt_, phaseOf_, width_);
                if (p == end)
                    break;
            }
            const PlainBytes run =
                wide_ ? PlainRunWide(p, end, pass.out, toTabs, everySpace, pass.line.afterBlank)
                      : PlainRun(p, end, pass.out, toTabs, everySpace, pass.line.afterBlank);
#else
            const PlainBytes run =
                PlainRun(p, end, pass.out, toTabs, everySpace, pass.line.afterBlank);
#endif
            if (run.length) {
                p += run.length;
                pass.out += run.length;
                if (run.lineStart) {
                    pass.StartLine();
                    pass.line.column = static_cast<std::uint64_t>(p - run.lineStart);
                } else {
                    pass.line.column += run.length;
                }
                pass.line.afterBlank = p == run.lineStart;
                if (p == end)
                    break;
            }
        }
        const unsigned char c = *p;
        if (c == ' ') {
            if (toTabs) {
                const std::size_t run = internal::SpaceRun(p, end);
                if (run < static_cast<std::size_t>(end - p) && p[run] != '\t')
                    pass.CompressSpacesBeforeText(run);
                else
                    pass.CompressSpaces(run);
                p += run;
            } else {
                ++pass.line.column;
                *pass.out++ = ' ';
                ++p;
            }
        } else if (c == '\t') {
            do {
                toTabs ? pass.CompressTab() : pass.ExpandTab();
                ++p;
            } while (p < end && *p == '\t' && pass.line.converting);
        } else if (IsLineEnd(c)) {
            pass.FlushBlanks();
            *pass.out++ = c;
            pass.StartLine();
            ++p;
        } else if (c >= 0x80) {
            p += Character(p, end, pass);
        } else if (c == '\b') {
            pass.Backspace();
            ++p;
        } else {
            pass.Other(1);
            *pass.out++ = c;
            ++p;
        }
    }
    line_ = pass.line;
    return static_cast<std::size_t>(pass.out - output);
}

std::size_t ColumnConverter::Finish(unsigned char* output) {
    cutLength_ = 0;
    Pass pass(*this, output);
    pass.FlushBlanks();
    line_ = pass.line;
    return static_cast<std::size_t>(pass.out - output);
}

std::size_t ColumnConverter::Character(const unsigned char* p, const unsigned char* end,
                                       Pass& pass) {
    if (leadingOnly_) {
        pass.Other(1);  // the end of the indentation: the rest is copied as it is
        *pass.out++ = *p;
        return 1;
    }
    const std::size_t left = static_cast<std::size_t>(end - p);
    const auto expected = static_cast<std::size_t>(utf8proc_utf8class[*p]);
    if (expected > left && std::all_of(p + 1, end, IsContinuation)) {
        // The character may go on in the next chunk: its columns are counted there.
        pass.Other(0);
        std::memcpy(cut_, p, left);
        cutLength_ = static_cast<unsigned>(left);
        std::memcpy(pass.out, p, left);
        pass.out += left;
        return left;
    }
    utf8proc_int32_t codepoint = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(
        p, static_cast<utf8proc_ssize_t>(std::min<std::size_t>(left, 4)), &codepoint);
    if (length <= 0) {
        pass.Other(1);  // not UTF-8: one column for the byte, which goes out unchanged
        *pass.out++ = *p;
        return 1;
    }
    pass.Other(Columns(codepoint));
    std::memcpy(pass.out, p, static_cast<std::size_t>(length));
    pass.out += length;
    return static_cast<std::size_t>(length);
}

std::size_t ColumnConverter::FinishCutCharacter(const unsigned char* p, const unsigned char* end,
                                                Pass& pass) {
    unsigned char bytes[4];
    std::memcpy(bytes, cut_, cutLength_);
    const std::size_t take =
        std::min<std::size_t>(4 - cutLength_, static_cast<std::size_t>(end - p));
    std::memcpy(bytes + cutLength_, p, take);
    const std::size_t have = cutLength_ + take;
    const auto expected = static_cast<std::size_t>(utf8proc_utf8class[cut_[0]]);
    if (have < expected && std::all_of(p, p + take, IsContinuation)) {
        std::memcpy(cut_ + cutLength_, p, take);  // still cut: this chunk was shorter still
        cutLength_ += static_cast<unsigned>(take);
        std::memcpy(pass.out, p, take);
        pass.out += take;
        return take;
    }
    utf8proc_int32_t codepoint = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(have), &codepoint);
    const std::size_t held = cutLength_;
    cutLength_ = 0;
    if (length <= static_cast<utf8proc_ssize_t>(held)) {
        pass.line.column += held;  // not a character: each byte already written takes a column
        return 0;
    }
    pass.line.column += Columns(codepoint);
    const std::size_t rest = static_cast<std::size_t>(length) - held;
    std::memcpy(pass.out, p, rest);
    pass.out += rest;
    return rest;
}

}  // namespace engine
