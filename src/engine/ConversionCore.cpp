// The conversion loop. Ordinary bytes are found 32 at a time (SSE2, with a byte-at-a-time path
// for other machines and for the last few bytes of a stretch) and copied as blocks; the column
// counter then moves by the block's length, which is exact because the counter counts modulo
// 256 anyway. Line ends inside a block only set where the count starts again. Only tabs (when
// expanding) and runs of spaces (when stripping or compressing) leave the block path; a run of
// spaces is measured first and then split into segments with one table look-up per segment.
// A block store may run ahead of the text it belongs to; the bytes it leaves there are
// overwritten by the text that follows, or by the caller's clean-up (see WrittenEnd). Each block
// asks for the text kReadAhead further on, and the 32-byte loops for the output a little ahead,
// to be brought into the cache (ReadAhead, WriteAhead), so that neither the search for the text's
// end nor the stores wait for memory.
//
// On processors with AVX2 the loop is the same, with each block in one 32-byte vector
// (RunAvx2): fewer instructions per block, the same steps and the same bytes.
//
// On processors with 64-byte vectors and byte compression the same loop runs 64 bytes at a time
// (RunWide), and more stays inside it: when stripping, the spaces after the first of a run are
// squeezed out of the block by one compression; when compressing with a width that divides 256,
// no run of spaces leaves it at all (CompressBlocksWide): every space's fate is worked out for
// the whole block at once and what stays is packed by one compression. Everything else is
// shared with the baseline path, byte for byte. Each converter picks its loop, for its mode and
// the engine's instructions, once when it is made (LoopFor).
#include "engine/ConversionCore.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VYN_ENGINE_SSE2 1
#endif

#if VYN_ENGINE_SSE2 && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VYN_ENGINE_WIDE 1
#define VYN_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define VYN_WIDE \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#endif

#if defined(__GNUC__)
#define VYN_ALWAYS_INLINE inline __attribute__((always_inline))
#define VYN_NOINLINE __attribute__((noinline))
#else
#define VYN_ALWAYS_INLINE inline
#define VYN_NOINLINE
#endif

namespace engine {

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

// Writes exactly `count` tabs, eight at a time and then with at most two small stores.
inline unsigned char* WriteTabs(unsigned char* out, unsigned count) {
    while (count >= 8) {
        std::memcpy(out, "\t\t\t\t\t\t\t\t", 8);
        out += 8;
        count -= 8;
    }
    if (count >= 4) {
        std::memcpy(out, "\t\t\t\t", 4);
        std::memcpy(out + count - 4, "\t\t\t\t", 4);
    } else if (count != 0) {
        out[0] = kTab;
        out[count / 2] = kTab;
        out[count - 1] = kTab;
    }
    return out + count;
}

// Asks for the bytes kReadAhead past `at` to come into the cache while the conversion works on
// the bytes at `at`: the whole-text conversion looks for the text's end that far ahead, and
// finds those bytes there instead of waiting for memory with the conversion stopped. A hint: it
// never faults, past the end of the text included.
VYN_ALWAYS_INLINE void ReadAhead(const unsigned char* at) {
#if defined(__GNUC__)
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(at) + ConversionCore::kReadAhead;
    __builtin_prefetch(reinterpret_cast<const void*>(ahead), 0, 2);
#else
    (void)at;
#endif
}

// Asks for the output a little ahead of `out` to come into the cache before the block stores
// reach it: a store to a line not in the cache waits for the line to be read first, and the
// 32-byte loops' stores (many of them small, around the runs) would fill the queue of waiting
// stores and stop the loop. A hint too.
VYN_ALWAYS_INLINE void WriteAhead(unsigned char* at) {
#if defined(__GNUC__)
    constexpr std::uintptr_t kWriteAhead = 2048;
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(at) + kWriteAhead;
    __builtin_prefetch(reinterpret_cast<const void*>(ahead), 1, 3);
#else
    (void)at;
#endif
}

inline bool IsLineEnd(unsigned char byte) {
    return byte == '\r' || byte == '\n';
}

#if VYN_ENGINE_SSE2
inline unsigned LowestBit(unsigned mask) {
    return static_cast<unsigned>(__builtin_ctz(mask));
}
inline unsigned HighestBit(unsigned mask) {
    return 31u - static_cast<unsigned>(__builtin_clz(mask));
}
// How many set bits in a row from bit 0 up (bit 0 set).
inline unsigned RunLength(unsigned bits) {
    return static_cast<unsigned>(__builtin_ctzll(~static_cast<std::uint64_t>(bits)));
}
inline unsigned BitsBelow(unsigned count) {  // count 0..32
    return static_cast<unsigned>((std::uint64_t{1} << count) - 1);
}

inline __m128i Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline __m128i Equal(__m128i bytes, char value) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(value));
}
inline unsigned Mask32(__m128i low, __m128i high) {
    return static_cast<unsigned>(_mm_movemask_epi8(low)) |
           static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
}

// The counter after `count` bytes of a block that holds no tab and no run of spaces: counted on
// from `column`, or from 1 after the last line end among them. Without a branch, because whether
// a block holds a line end follows no pattern that a processor could learn.
inline std::uint8_t ColumnAfter(std::uint8_t column, unsigned count, unsigned lineEnds) {
    const unsigned lastLineEnd = HighestBit(lineEnds | 1);
    const unsigned any = 0u - static_cast<unsigned>(lineEnds != 0);  // all ones or zero
    const unsigned from = (lastLineEnd & any) | ((0u - column) & ~any);
    return static_cast<std::uint8_t>(count - from);
}

// The end of the run of spaces that starts at `p`, not past `end`.
inline const unsigned char* SkipSpaces(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 16) {
        const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(Equal(Load(p), kSpace)));
        if (spaces != 0xFFFF) {
            return p + LowestBit(~spaces);
        }
        p += 16;
    }
    while (p < end && *p == kSpace) {
        ++p;
    }
    return p;
}

// A 32-byte block of the loop (Run) with SSE2: bit i of a mask for the byte at + i.
struct Block32Sse2 {
    static unsigned Equal32(const unsigned char* at, char value) {
        return Mask32(Equal(Load(at), value), Equal(Load(at + 16), value));
    }
    static unsigned LineEnds32(const unsigned char* at) {
        const __m128i low = Load(at);
        const __m128i high = Load(at + 16);
        return Mask32(_mm_or_si128(Equal(low, '\n'), Equal(low, '\r')),
                      _mm_or_si128(Equal(high, '\n'), Equal(high, '\r')));
    }
    static void Copy32(unsigned char* out, const unsigned char* at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Load(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), Load(at + 16));
    }
    static void Fill32(unsigned char* out, char value) {
        const __m128i bytes = _mm_set1_epi8(value);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), bytes);
    }
};
#else
inline const unsigned char* SkipSpaces(const unsigned char* p, const unsigned char* end) {
    while (p < end && *p == kSpace) {
        ++p;
    }
    return p;
}
#endif

// Expands a run of tabs starting at `p`.
inline unsigned char* ExpandTabs(const unsigned char*& p, const unsigned char* end,
                                 unsigned char* out, std::uint8_t& column,
                                 const std::uint8_t* spacesForTab) {
    do {
        const unsigned count = spacesForTab[column];
        column = static_cast<std::uint8_t>(column + count);
        out = WriteSpaces(out, count);
        ++p;
    } while (p < end && *p == kTab);
    return out;
}

#if VYN_ENGINE_WIDE
// Block32Sse2 with one 32-byte vector (AVX2).
struct Block32Avx2 {
    VYN_AVX2 static __m256i Load32(const unsigned char* at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    VYN_AVX2 static unsigned Equal32(const unsigned char* at, char value) {
        return static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(Load32(at), _mm256_set1_epi8(value))));
    }
    VYN_AVX2 static unsigned LineEnds32(const unsigned char* at) {
        const __m256i bytes = Load32(at);
        const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')),
                                             _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')));
        return static_cast<unsigned>(_mm256_movemask_epi8(ends));
    }
    VYN_AVX2 static void Copy32(unsigned char* out, const unsigned char* at) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Load32(at));
    }
    VYN_AVX2 static void Fill32(unsigned char* out, char value) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_set1_epi8(value));
    }
};

VYN_WIDE inline std::uint64_t BitsBelow64(unsigned count) {  // count 0..64
    return _bzhi_u64(~std::uint64_t{0}, count);
}
VYN_WIDE inline unsigned LowestBit64(std::uint64_t mask) {  // 64 when none
    return static_cast<unsigned>(_tzcnt_u64(mask));
}
VYN_WIDE inline std::uint64_t Mask64(__m512i bytes, char value) {
    return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(value));
}
// ColumnAfter for a 64-byte block.
VYN_WIDE inline std::uint8_t ColumnAfter64(std::uint8_t column, unsigned count,
                                           std::uint64_t lineEnds) {
    const unsigned lastLineEnd = 63u - static_cast<unsigned>(__builtin_clzll(lineEnds | 1));
    const unsigned any = 0u - static_cast<unsigned>(lineEnds != 0);
    const unsigned from = (lastLineEnd & any) | ((0u - column) & ~any);
    return static_cast<std::uint8_t>(count - from);
}
// The bits of `through` from which a bit of `seed` is reached upwards through `through` alone, in
// at most 7 steps, with the seed bits themselves: the spaces of a segment, found from its end.
VYN_WIDE inline std::uint64_t FillDown(std::uint64_t seed, std::uint64_t through) {
    std::uint64_t reached = seed | (through & (seed >> 1));
    const std::uint64_t through2 = through & (through >> 1);
    reached |= through2 & (reached >> 2);
    const std::uint64_t through4 = through2 & (through2 >> 2);
    return reached | (through4 & (reached >> 4));
}

// Which bytes of a 64-byte block end a tab cell, for a width of 1 << Shift, when its first byte
// has counter `column`: a byte is at a cell end when it lies a multiple of the width after the
// last line end before it (or, before the first, when column + its place is a multiple). So each
// bit of the byte's place must equal that bit of the place of its line's start: for each bit,
// the stretches after line ends whose place has that bit set are found by one addition (the
// carry runs from a line's first byte to its end).
// The bits of the places of the block's bytes where place bit `Bit` is set.
template <unsigned Bit>
constexpr std::uint64_t kPlaceBit = Bit == 0   ? 0xAAAAAAAAAAAAAAAA
                                    : Bit == 1 ? 0xCCCCCCCCCCCCCCCC
                                               : 0xF0F0F0F0F0F0F0F0;
// The bytes whose place agrees in bit `Bit` with the place of their line's start.
template <unsigned Bit>
VYN_WIDE VYN_ALWAYS_INLINE std::uint64_t PlaceBitAgrees(unsigned firstStart,
                                                        std::uint64_t lineEnds) {
    const std::uint64_t inLine = ~lineEnds;
    const std::uint64_t starts = ((lineEnds & kPlaceBit<Bit>) << 1) | ((firstStart >> Bit) & 1u);
    return ~((inLine & ~(inLine + starts)) ^ kPlaceBit<Bit>);
}
// Written out bit by bit, so that the place constants stay in registers rather than a table
// on the stack that every block reloads.
template <unsigned Shift>
VYN_WIDE VYN_ALWAYS_INLINE std::uint64_t CellEnds(std::uint8_t column, std::uint64_t lineEnds) {
    // The first line behaves as if it started at the place 0 - column (modulo the width).
    const unsigned firstStart = 0u - column;
    std::uint64_t ends = PlaceBitAgrees<0>(firstStart, lineEnds);
    if constexpr (Shift >= 2) {
        ends &= PlaceBitAgrees<1>(firstStart, lineEnds);
    }
    if constexpr (Shift >= 3) {
        ends &= PlaceBitAgrees<2>(firstStart, lineEnds);
    }
    return ends;
}
// One block of CompressBlocksWide (below), which tells there what each step does. `Last` when
// the stretch may end within the block's look-ahead.
struct WideCompression {
    const unsigned char* p;
    unsigned char* out;
    std::uint8_t column;
    std::uint64_t openBefore;  // the byte before the block is a space of an open segment
    std::uint64_t tabBefore;   // when truncating: the last byte written is a tab
    std::uint64_t lastKept = 0;
};
template <bool Truncate, unsigned Shift, bool Last>
VYN_WIDE VYN_ALWAYS_INLINE void CompressBlockWide(WideCompression& s) {
    constexpr unsigned width = 1u << Shift;
    constexpr unsigned stride = 65u - width;
    constexpr std::uint64_t converted = (std::uint64_t{1} << stride) - 1;
    const unsigned char* const p = s.p;
    unsigned char* const out = s.out;
    const std::uint8_t column = s.column;
    const std::uint64_t openBefore = s.openBefore;
    const std::uint64_t tabBefore = s.tabBefore;
    ReadAhead(p);
    const __m512i block = _mm512_loadu_si512(p);
    const std::uint64_t lineEnds = Mask64(block, '\n') | Mask64(block, '\r');
    const std::uint64_t spaces = Mask64(block, kSpace);
    const std::uint64_t cellEnds = CellEnds<Shift>(column, lineEnds);
    const std::uint64_t inner = spaces & ~cellEnds;               // spaces that end no cell
    const std::uint64_t atEnd = spaces & cellEnds;                // spaces that end a cell
    const std::uint64_t innerBefore = (inner << 1) | openBefore;  // after an open segment
    const std::uint64_t tabs = atEnd & innerBefore;
    const std::uint64_t folded = FillDown(atEnd, inner) & inner;  // go into a tab
    // The last block ends before a segment that its last byte would leave open, so that
    // the byte-wise path takes up the text at the start of a segment.
    unsigned step = stride;
    if (Last && ((inner >> (stride - 1)) & (spaces >> stride) & 1) != 0) {
        // (Some byte below is no inner space: a segment is shorter than the block.)
        step = 64u - static_cast<unsigned>(__builtin_clzll(~inner & converted));
    }
    const std::uint64_t taken = BitsBelow64(step);
    std::uint64_t keep;
    if constexpr (!Truncate) {
        keep = ~folded & taken;
    } else {
        // The first spaces of the segments that make no tab: a lone space at a cell end (a
        // space before it would be an open segment's, as two cell ends never touch) or the
        // start of a segment that a non-space ends. Each stays as one space unless the last
        // byte written before it is a tab: a tab, a space that became a tab, or a lone
        // space that went for that reason. (Only these starts ask.)
        const std::uint64_t inputTabs = Mask64(block, kTab);
        const std::uint64_t starts = spaces & ~(innerBefore | folded);
        const std::uint64_t loneDropped = starts & atEnd & ((inputTabs << 1) | tabBefore);
        const std::uint64_t endsInTab = inputTabs | tabs | loneDropped;
        std::uint64_t startsKept = starts & ~((endsInTab << 1) | tabBefore);
        // Only the first line of a block can reach column 255, and only from column 192:
        // one line in 256 columns, not worth the work every block. A segment that a
        // non-space ends there goes: the line wrapped.
        if (column >= 192) {
            const std::uint64_t rest = inner & ~folded;  // segments that a non-space ends
            const std::uint64_t restEnds = rest & ~(spaces >> 1);
            const unsigned place255 = 255u - column;
            const std::uint64_t column255 =
                (std::uint64_t{1} << place255) & BitsBelow64(LowestBit64(lineEnds));
            startsKept &= ~FillDown(restEnds & column255, rest);
        }
        keep = (~spaces | tabs | startsKept) & taken;
        s.tabBefore = (endsInTab >> (step - 1)) & 1;
    }
    const __m512i bytes = _mm512_mask_mov_epi8(block, tabs, _mm512_set1_epi8(kTab));
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, bytes));
    s.lastKept = _mm_popcnt_u64(keep);
    s.out = out + s.lastKept;
    s.column = ColumnAfter64(column, step, lineEnds & taken);
    s.p = p + step;
    s.openBefore = (inner >> (step - 1)) & 1;
}

#endif

}  // namespace

ConversionCore::ConversionCore(const ConversionOptions& options) {
    assert(options.tabWidth >= 2 && options.tabWidth <= 8);
    const unsigned width = options.tabWidth;
    width_ = options.tabWidth;
    stopsRepeatEvenly_ = 256 % width == 0;
    widthShift_ = static_cast<std::uint8_t>(__builtin_ctz(width));  // used when a power of two
    if (options.direction == TabsToSpaces) {
        mode_ = options.stripExcessSpacing ? Mode::ExpandStrip : Mode::Expand;
    } else {
        mode_ = options.truncateTrailingSpaces ? Mode::CompressTruncate : Mode::Compress;
    }
    loop_ = LoopFor(mode_, EngineInstructions().Current());
    for (unsigned value = 0; value < 256; ++value) {
        endsCell_[value] = value % width == 0;
    }
    // From a column, the spaces up to and including the one in the column that ends the cell:
    // what a tab there becomes, and the longest segment that can start there. The counter's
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

unsigned char* ConversionCore::Finish(unsigned char* out) {
    const unsigned count = openSegment_;
    openSegment_ = 0;
    skippingSpaces_ = false;
    if (count == 0) {
        return out;
    }
    unsigned char* const end = mode_ == Mode::CompressTruncate
                                   ? FinishSegment<Mode::CompressTruncate>(count, out, out, column_)
                                   : FinishSegment<Mode::Compress>(count, out, out, column_);
    if (end > out) {
        lastWrittenIsTab_ = false;
        if (writtenEnd_ == nullptr || end > writtenEnd_) {
            writtenEnd_ = end;
        }
    }
    return end;
}

// A segment that did not become a tab; `column` is the counter after its last space.
template <ConversionCore::Mode M>
VYN_ALWAYS_INLINE unsigned char* ConversionCore::FinishSegment(unsigned count, unsigned char* out,
                                                               const unsigned char* outStart,
                                                               std::uint8_t column) {
    if constexpr (M == Mode::Compress) {
        return WriteSpaces(out, count);
    } else {
        const bool lastIsTab = out > outStart ? out[-1] == kTab : lastWrittenIsTab_;
        if (lastIsTab || column == 0) {
            return out;  // a tab already reaches further; or the line wrapped at column 255
        }
        *out = kSpace;  // one space however many the segment held (none written yet included)
        return out + 1;
    }
}

// Takes spaces one by one, segment by segment, until a byte that is not a space or the end of
// the stretch; a segment still open at the end waits in openSegment_ for the next stretch.
template <ConversionCore::Mode M>
VYN_NOINLINE ConversionCore::Progress ConversionCore::CompressRun(const unsigned char* p,
                                                                  const unsigned char* end,
                                                                  unsigned char* out,
                                                                  const unsigned char* outStart) {
    std::uint8_t column = column_;
    unsigned count = openSegment_;
    for (;;) {
        if (p == end) {
            openSegment_ = static_cast<std::uint8_t>(count);
            column_ = column;
            return {p, out};
        }
        if (*p != kSpace) {
            openSegment_ = 0;
            column_ = column;
            return {p, count != 0 ? FinishSegment<M>(count, out, outStart, column) : out};
        }
        ++p;
        ++count;
        const std::uint8_t noted = column++;
        if (endsCell_[noted]) {
            if (count >= 2) {
                *out++ = kTab;
            } else {
                out = FinishSegment<M>(1, out, outStart, column);  // a lone space stays a space
            }
            count = 0;
        }
    }
}

// A run of spaces that a non-space follows within the stretch: its length is known, so each
// segment is one step. From column c the segment may reach spacesForTab_[c] spaces.
template <ConversionCore::Mode M>
VYN_ALWAYS_INLINE unsigned char* ConversionCore::CompressMeasuredRun(const unsigned char*& p,
                                                                     const unsigned char* end,
                                                                     unsigned char* out,
                                                                     const unsigned char* outStart,
                                                                     std::uint8_t& column) {
    const unsigned char* const runEnd = SkipSpaces(p, end);
    if (runEnd == end) {
        column_ = column;  // the run may go on in the next stretch
        const Progress progress = CompressRun<M>(p, end, out, outStart);
        p = progress.in;
        column = column_;
        return progress.out;
    }
    const unsigned count = static_cast<unsigned>(runEnd - p);
    p = runEnd;
    return CompressSpaces<M>(count, out, outStart, column);
}

// A run of `count` spaces that a non-space follows: its segments, one step each. From column c
// a segment may reach spacesForTab_[c] spaces.
template <ConversionCore::Mode M>
VYN_ALWAYS_INLINE unsigned char* ConversionCore::CompressSpaces(unsigned count, unsigned char* out,
                                                                const unsigned char* outStart,
                                                                std::uint8_t& column) {
    if (stopsRepeatEvenly_) {
        // Every segment after the first starts a cell and spans tabWidth spaces, so the run
        // splits by arithmetic: a first segment, whole cells, and a rest that makes no tab.
        const unsigned reach = spacesForTab_[column];
        if (count < reach) {
            column = static_cast<std::uint8_t>(column + count);
            return FinishSegment<M>(count, out, outStart, column);
        }
        column = static_cast<std::uint8_t>(column + reach);
        if (reach >= 2) {
            *out++ = kTab;
        } else {
            out = FinishSegment<M>(1, out, outStart, column);
        }
        const unsigned rest = count - reach;
        const unsigned cells = rest >> widthShift_;
        out = WriteTabs(out, cells);
        column = static_cast<std::uint8_t>(column + (cells << widthShift_));
        const unsigned left = rest & (width_ - 1u);
        if (left != 0) {
            column = static_cast<std::uint8_t>(column + left);
            out = FinishSegment<M>(left, out, outStart, column);
        }
        return out;
    }
    unsigned left = count;
    while (left != 0) {
        const unsigned reach = spacesForTab_[column];
        if (left >= reach) {
            column = static_cast<std::uint8_t>(column + reach);
            if (reach >= 2) {
                *out++ = kTab;
            } else {
                out = FinishSegment<M>(1, out, outStart, column);
            }
            left -= reach;
        } else {
            column = static_cast<std::uint8_t>(column + left);
            out = FinishSegment<M>(left, out, outStart, column);
            left = 0;
        }
    }
    return out;
}

// One byte, or one run of tabs or spaces, by the rules.
template <ConversionCore::Mode M>
VYN_ALWAYS_INLINE unsigned char* ConversionCore::Step(const unsigned char*& p,
                                                      const unsigned char* end, unsigned char* out,
                                                      const unsigned char* outStart,
                                                      std::uint8_t& column) {
    constexpr bool kExpanding = M == Mode::Expand || M == Mode::ExpandStrip;
    const unsigned char byte = *p;
    if (IsLineEnd(byte)) {
        *out++ = byte;
        ++p;
        column = 1;
        return out;
    }
    if (kExpanding && byte == kTab) {
        return ExpandTabs(p, end, out, column, spacesForTab_);
    }
    if (M == Mode::ExpandStrip && byte == kSpace) {
        *out++ = kSpace;
        ++column;
        p = SkipSpaces(p + 1, end);
        skippingSpaces_ = p == end;  // the run may go on in the next stretch
        return out;
    }
    if constexpr (!kExpanding) {
        if (byte == kSpace) {
            return CompressMeasuredRun<M>(p, end, out, outStart, column);
        }
    }
    *out++ = byte;  // a tab when compressing, too: one column
    ++column;
    ++p;
    return out;
}

// What a stretch leaves for the next one: the counter, whether its last byte is a tab, and how
// far its stores reached.
VYN_ALWAYS_INLINE unsigned char* ConversionCore::Settle(unsigned char* out,
                                                        const unsigned char* outStart,
                                                        unsigned char* writtenEnd,
                                                        std::uint8_t column) {
    column_ = column;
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

// What the previous stretch left open: a stripped run or a segment of spaces still going on.
template <ConversionCore::Mode M>
VYN_ALWAYS_INLINE void ConversionCore::ResumeOpenRun(const unsigned char*& p,
                                                     const unsigned char* end, unsigned char*& out,
                                                     const unsigned char* outStart,
                                                     std::uint8_t& column) {
    if constexpr (M == Mode::ExpandStrip) {
        if (skippingSpaces_) {
            p = SkipSpaces(p, end);
            skippingSpaces_ = p == end;
        }
    }
    if constexpr (M == Mode::Compress || M == Mode::CompressTruncate) {
        if (openSegment_ != 0) {
            const Progress progress = CompressRun<M>(p, end, out, outStart);
            p = progress.in;
            out = progress.out;
            column = column_;
        }
    }
}

template <ConversionCore::Mode M, class Block>
VYN_ALWAYS_INLINE unsigned char* ConversionCore::RunWith(const unsigned char* p,
                                                         const unsigned char* end,
                                                         unsigned char* out) {
    const unsigned char* const begin = p;
    unsigned char* const outStart = out;
    unsigned char* writtenEnd = out;
    std::uint8_t column = column_;

    ResumeOpenRun<M>(p, end, out, outStart, column);

    while (p < end) {
#if VYN_ENGINE_SSE2
        // 32 bytes at a time while the block and the byte after it are in the stretch (a run of
        // spaces shows as a space followed by a space), and when truncating the byte before it
        // too (a lone space after a tab is dropped).
        constexpr bool kNeedsBefore = M == Mode::CompressTruncate;
        while (end - p >= 33 && (!kNeedsBefore || p > begin)) {
            ReadAhead(p);
            WriteAhead(out);
            const unsigned lineEnds = Block::LineEnds32(p);
            unsigned breaks;
            unsigned tabs = 0;
            unsigned spaces = 0;
            if constexpr (M == Mode::Expand || M == Mode::ExpandStrip) {
                tabs = Block::Equal32(p, kTab);
            }
            if constexpr (M == Mode::Expand) {
                breaks = tabs;
            } else {
                spaces = Block::Equal32(p, kSpace);
                const unsigned nextSpaces = (spaces >> 1) | unsigned{p[32] == kSpace} << 31;
                breaks = (spaces & nextSpaces) | tabs;
                if constexpr (M == Mode::CompressTruncate) {
                    const unsigned tabsHere = Block::Equal32(p, kTab);
                    breaks |= spaces & ((tabsHere << 1) | unsigned{p[-1] == kTab});
                    if (column >= 224) {
                        breaks |= spaces;  // column 255 may fall here, where a lone space goes
                    }
                }
            }
            Block::Copy32(out, p);
            writtenEnd = out + 32;
            const unsigned ordinary = breaks != 0 ? LowestBit(breaks) : 32;
            column = ColumnAfter(column, ordinary, lineEnds & BitsBelow(ordinary));
            p += ordinary;
            out += ordinary;
            if (breaks == 0) {
                continue;
            }
            if constexpr (M == Mode::Expand || M == Mode::ExpandStrip) {
                if (M == Mode::Expand || *p == kTab) {
                    const unsigned count = RunLength(tabs >> ordinary);
                    if (stopsRepeatEvenly_ && end - p >= 33) {
                        // After the first tab every tab starts a cell: tabWidth spaces each.
                        const unsigned total = spacesForTab_[column] + (count - 1) * width_;
                        if (total <= 32) {
                            Block::Fill32(out, kSpace);
                            if (out + 32 > writtenEnd) {
                                writtenEnd = out + 32;
                            }
                            out += total;
                            p += count;
                            column = static_cast<std::uint8_t>(column + total);
                            continue;
                        }
                    }
                    out = ExpandTabs(p, end, out, column, spacesForTab_);
                    continue;
                }
            }
            // A run of spaces; its length is known when it ends inside the block.
            const unsigned run = RunLength(spaces >> ordinary);
            if (ordinary + run >= 32) {
                out = Step<M>(p, end, out, outStart, column);
            } else if constexpr (M == Mode::ExpandStrip) {
                *out++ = kSpace;
                ++column;
                p += run;
            } else {
                p += run;
                out = CompressSpaces<M>(run, out, outStart, column);
            }
        }
        if (p == end) {
            break;
        }
#endif
        out = Step<M>(p, end, out, outStart, column);
    }

    return Settle(out, outStart, writtenEnd, column);
}

#if VYN_ENGINE_SSE2
template <ConversionCore::Mode M>
unsigned char* ConversionCore::Run(const unsigned char* p, const unsigned char* end,
                                   unsigned char* out) {
    return RunWith<M, Block32Sse2>(p, end, out);
}
#else
template <ConversionCore::Mode M>
unsigned char* ConversionCore::Run(const unsigned char* p, const unsigned char* end,
                                   unsigned char* out) {
    return RunWith<M, void>(p, end, out);
}
#endif

#if VYN_ENGINE_WIDE
// The same loop with 32-byte vectors.
template <ConversionCore::Mode M>
VYN_AVX2 unsigned char* ConversionCore::RunAvx2(const unsigned char* p, const unsigned char* end,
                                                unsigned char* out) {
    return RunWith<M, Block32Avx2>(p, end, out);
}
#endif

#if VYN_ENGINE_WIDE
// Compressing with a width that divides 256, block after block without leaving the loop for a
// run of spaces: each byte's counter comes from the block's line ends, so the cell ends are
// known, and every space's fate is a bit operation on the block's masks. A space at a cell end
// that ends a segment of two or more becomes a tab; the spaces before it in its segment go. A
// segment that a non-space ends stays (when truncating: one space, or none after a tab or at
// column 255). Whatever stays is packed by one compression. A segment reaches at most 7 bytes
// past its first space, so of each 64-byte block the last tabWidth - 1 bytes are only looked at
// and converted with the next block. Returns where it stopped; `out` and `column` follow.
template <ConversionCore::Mode M, unsigned Shift>
VYN_WIDE unsigned char* ConversionCore::CompressBlocksWide(
    const unsigned char*& at, const unsigned char* begin, const unsigned char* end,
    unsigned char*& to, const unsigned char* outStart, std::uint8_t& counter) {
    constexpr unsigned width = 1u << Shift;
    constexpr std::ptrdiff_t stride = 65 - width;
    // The byte before the first block, as bit 0 of masks: a space of a segment still open (not
    // at a cell end); and (when truncating) whether the last byte written is a tab. After that
    // each block takes them from the block before, so that no block waits for the output of the
    // one before it. Locals, so that the block stores (which may alias anything) do not force
    // them to memory.
    const bool spaceBefore = at > begin && at[-1] == kSpace;
    const bool tabBefore = to > outStart ? to[-1] == kTab : lastWrittenIsTab_;
    WideCompression state{at, to, counter, spaceBefore && ((counter - 1u) & (width - 1u)) != 0,
                          tabBefore};
    // Every block but the last takes the same stride, which the compiler then knows.
    while (end - state.p >= 64 + stride) {
        CompressBlockWide<M == Mode::CompressTruncate, Shift, false>(state);
    }
    while (end - state.p >= 64) {
        CompressBlockWide<M == Mode::CompressTruncate, Shift, true>(state);
    }
    if (state.p == at) {
        return nullptr;
    }
    at = state.p;
    to = state.out;
    counter = state.column;
    return state.out - state.lastKept + 64;  // the end of the last block's store
}

template <ConversionCore::Mode M>
VYN_WIDE unsigned char* ConversionCore::RunWide(const unsigned char* p, const unsigned char* end,
                                                unsigned char* out) {
    const unsigned char* const begin = p;
    unsigned char* const outStart = out;
    unsigned char* writtenEnd = out;
    std::uint8_t column = column_;

    ResumeOpenRun<M>(p, end, out, outStart, column);

    if constexpr (M == Mode::Compress || M == Mode::CompressTruncate) {
        if (stopsRepeatEvenly_) {
            unsigned char* const blocksEnd =
                widthShift_ == 1   ? CompressBlocksWide<M, 1>(p, begin, end, out, outStart, column)
                : widthShift_ == 2 ? CompressBlocksWide<M, 2>(p, begin, end, out, outStart, column)
                                   : CompressBlocksWide<M, 3>(p, begin, end, out, outStart, column);
            if (blocksEnd != nullptr && blocksEnd > writtenEnd) {
                writtenEnd = blocksEnd;
            }
        }
    }
    while (p < end) {
        // 64 bytes at a time while the block and the byte after it are in the stretch, and when
        // truncating the byte before it too.
        constexpr bool kNeedsBefore = M == Mode::CompressTruncate;
        while (end - p >= 65 && (!kNeedsBefore || p > begin)) {
            ReadAhead(p);
            const __m512i block = _mm512_loadu_si512(p);
            const std::uint64_t lineEnds = Mask64(block, '\n') | Mask64(block, '\r');
            std::uint64_t tabs = 0;
            std::uint64_t spaces = 0;
            std::uint64_t breaks;
            if constexpr (M == Mode::Expand || M == Mode::ExpandStrip) {
                tabs = Mask64(block, kTab);
                breaks = tabs;
            } else {
                spaces = Mask64(block, kSpace);
                const std::uint64_t nextSpaces = (spaces >> 1) | std::uint64_t{p[64] == kSpace}
                                                                     << 63;
                breaks = spaces & nextSpaces;
                if constexpr (M == Mode::CompressTruncate) {
                    const std::uint64_t tabsHere = Mask64(block, kTab);
                    breaks |= spaces & ((tabsHere << 1) | std::uint64_t{p[-1] == kTab});
                    if (column >= 192) {
                        breaks |= spaces;  // column 255 may fall here, where a lone space goes
                    }
                }
            }
            const unsigned ordinary = LowestBit64(breaks);
            if constexpr (M == Mode::ExpandStrip) {
                // A space right after a space goes; the rest of the bytes before the first tab
                // are packed together.
                spaces = Mask64(block, kSpace);
                const bool spaceBefore = p > begin && p[-1] == kSpace;
                const std::uint64_t keep =
                    ~(spaces & ((spaces << 1) | std::uint64_t{spaceBefore})) &
                    BitsBelow64(ordinary);
                _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, block));
                writtenEnd = out + 64;
                const unsigned kept = static_cast<unsigned>(_mm_popcnt_u64(keep));
                column = ColumnAfter64(column, kept, _pext_u64(lineEnds, keep));
                p += ordinary;
                out += kept;
            } else {
                _mm512_storeu_si512(out, block);
                writtenEnd = out + 64;
                column = ColumnAfter64(column, ordinary, lineEnds & BitsBelow64(ordinary));
                p += ordinary;
                out += ordinary;
            }
            if (breaks == 0) {
                continue;
            }
            if constexpr (M == Mode::Expand || M == Mode::ExpandStrip) {
                const unsigned count = LowestBit64(~(tabs >> ordinary));
                if (stopsRepeatEvenly_ && end - p >= 65) {
                    // After the first tab every tab starts a cell: tabWidth spaces each.
                    const unsigned total = spacesForTab_[column] + (count - 1) * width_;
                    if (total <= 64) {
                        _mm512_mask_storeu_epi8(out, BitsBelow64(total), _mm512_set1_epi8(kSpace));
                        out += total;
                        p += count;
                        column = static_cast<std::uint8_t>(column + total);
                        continue;
                    }
                }
                out = ExpandTabs(p, end, out, column, spacesForTab_);
                continue;
            } else {
                // A run of spaces (a width that does not divide 256); its length is known when
                // it ends inside the block.
                const unsigned run = LowestBit64(~(spaces >> ordinary));
                if (ordinary + run >= 64) {
                    out = Step<M>(p, end, out, outStart, column);
                } else {
                    p += run;
                    out = CompressSpaces<M>(run, out, outStart, column);
                }
            }
        }
        if constexpr (M == Mode::ExpandStrip) {
            // The blocks may have stopped inside a run whose space is already written.
            if (p != end && p > begin && p[-1] == kSpace) {
                p = SkipSpaces(p, end);
                skippingSpaces_ = p == end;
            }
        }
        if (p == end) {
            break;
        }
        out = Step<M>(p, end, out, outStart, column);
    }

    return Settle(out, outStart, writtenEnd, column);
}
#endif

// After the runs, so that each instantiation sees the definition it takes its instructions from.
template <ConversionCore::Mode M>
ConversionCore::Loop ConversionCore::LoopOn(processor::InstructionSet instructions) {
#if VYN_ENGINE_WIDE
    if (instructions == kWideEngineInstructions) {
        return &ConversionCore::RunWide<M>;
    }
    if (instructions == processor::InstructionSet::Avx2) {
        return &ConversionCore::RunAvx2<M>;
    }
#else
    (void)instructions;
#endif
    return &ConversionCore::Run<M>;
}

ConversionCore::Loop ConversionCore::LoopFor(Mode mode, processor::InstructionSet instructions) {
    switch (mode) {
        case Mode::Expand:
            return LoopOn<Mode::Expand>(instructions);
        case Mode::ExpandStrip:
            return LoopOn<Mode::ExpandStrip>(instructions);
        case Mode::Compress:
            return LoopOn<Mode::Compress>(instructions);
        case Mode::CompressTruncate:
            break;
    }
    return LoopOn<Mode::CompressTruncate>(instructions);
}

unsigned char* ConversionCore::Convert(const unsigned char* begin, const unsigned char* end,
                                       unsigned char* out) {
    return (this->*loop_)(begin, end, out);
}

}  // namespace engine
