// The text viewer's index of line starts. It is built in one pass, 64 bytes at a time with the
// widest vectors the processor has (AVX-512 or AVX2 where present, SSE2 otherwise, as
// indexInstructions chooses), because a text of a hundred megabytes is indexed again on every
// option change; a large text is indexed in two parts on two threads.
#include "textview/LineIndex.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "textview/TextColumns.h"
#include "threads/HelperThreads.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VYN_INDEX_AVX 1
#else
#define VYN_INDEX_AVX 0
#endif
#if defined(__GNUC__)
#define VYN_INDEX_INLINE inline __attribute__((always_inline))
#else
#define VYN_INDEX_INLINE inline
#endif

namespace textlines {
namespace {

// The index is made in one pass over 64-byte blocks. For each block three masks say which bytes
// are LF, CR and tab; a line starts after every LF and after every CR that no LF follows, so a
// CR LF pair ends its line once, at the LF, and the line's own bytes end before the CR. Widths
// go by a key per offset, the offset plus seven per tab before it: a line's bound is the key of
// its end less the key of its start.
constexpr std::uint32_t kBlock = 64;

struct Masks {
    std::uint64_t lineFeeds = 0;
    std::uint64_t returns = 0;
    std::uint64_t tabs = 0;
    std::uint64_t zeros = 0;
};

struct Indexer {
    std::uint32_t* starts;
    std::size_t count = 1;
    std::uint64_t widest = 0;
    std::uint64_t lineKey = 0;  // the current line's start plus seven per tab before it
    std::uint64_t tabs = 0;     // tabs before the block (or byte) at hand
    std::uint32_t absent = 0;   // where the start of a break that is not there goes

    // One byte at `at` of a text of `length` bytes, the byte before it and after it known.
    void byte(const char* text, std::uint32_t at, std::uint32_t length) {
        const char current = text[at];
        if (current == '\t') {
            ++tabs;
            return;
        }
        if (current != '\r' && current != '\n')
            return;
        if (current == '\r' && at + 1 < length && text[at + 1] == '\n')
            return;  // the LF after it ends the line
        const bool pairEnd = current == '\n' && at > 0 && text[at - 1] == '\r';
        const std::uint64_t endKey = at - (pairEnd ? 1 : 0) + kSevenPerTab * tabs;
        widest = std::max(widest, endKey - lineKey);
        lineKey = at + 1 + kSevenPerTab * tabs;
        starts[count++] = at + 1;
    }

    // A whole block at `at`: `previous` and `next` are the bytes either side of it (0 for none).
    VYN_INDEX_INLINE void block(const Masks& masks, std::uint32_t at, char previous, char next) {
        const std::uint64_t feedNext = (masks.lineFeeds >> 1) | (std::uint64_t{next == '\n'} << 63);
        std::uint64_t breaks = masks.lineFeeds | (masks.returns & ~feedNext);
        const std::uint64_t returnBefore = (masks.returns << 1) | std::uint64_t{previous == '\r'};
        const std::uint64_t pairEnds = masks.lineFeeds & returnBefore;
        // Most blocks end one or two lines: the first kSure breaks are taken without a branch on
        // whether they are there (an absent one changes nothing; its start goes to `absent`, not
        // to the index, which another thread may be writing past this part's count); only blocks
        // with more loop.
        const auto take = [&](bool present) {
            const unsigned bit = present ? static_cast<unsigned>(__builtin_ctzll(breaks)) : 63;
            const std::uint64_t below = (std::uint64_t{1} << bit) - 1;
            const std::uint64_t tabsBefore =
                tabs + static_cast<std::uint64_t>(__builtin_popcountll(masks.tabs & below));
            const std::uint64_t position = std::uint64_t{at} + bit;
            const std::uint64_t endKey =
                position - ((pairEnds >> bit) & 1) + kSevenPerTab * tabsBefore;
            const std::uint64_t newKey = position + 1 + kSevenPerTab * tabsBefore;
            widest = std::max(widest, present ? endKey - lineKey : 0);
            lineKey = present ? newKey : lineKey;
            *(present ? starts + count : &absent) = static_cast<std::uint32_t>(position + 1);
            count += present ? 1 : 0;
            breaks &= breaks - 1;
        };
        for (int sure = 0; sure < kSure; ++sure)
            take(breaks != 0);
        while (breaks != 0)
            take(true);
        tabs += static_cast<std::uint64_t>(__builtin_popcountll(masks.tabs));
    }

    // Only the count: how many lines the block's breaks begin.
    VYN_INDEX_INLINE void countBlock(const Masks& masks, char next) {
        const std::uint64_t feedNext = (masks.lineFeeds >> 1) | (std::uint64_t{next == '\n'} << 63);
        const std::uint64_t breaks = masks.lineFeeds | (masks.returns & ~feedNext);
        count += static_cast<std::size_t>(__builtin_popcountll(breaks));
    }

    void countByte(const char* text, std::uint32_t at, std::uint32_t length) {
        const char current = text[at];
        if (current == '\n' || (current == '\r' && !(at + 1 < length && text[at + 1] == '\n')))
            ++count;
    }

    static constexpr std::uint64_t kSevenPerTab = kTabColumns - 1;
    static constexpr int kSure = 2;
};

// What a pass over the bytes does: index them, index them up to a zero byte, or only count the
// lines they begin.
enum class Pass { Index, IndexToZero, Count, CountToZero };

// The masks of one block, byte by byte: for processors without the vector paths.
inline Masks plainMasks(const char* at, bool) {
    Masks masks;
    for (unsigned i = 0; i < kBlock; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        masks.lineFeeds |= at[i] == '\n' ? bit : 0;
        masks.returns |= at[i] == '\r' ? bit : 0;
        masks.tabs |= at[i] == '\t' ? bit : 0;
        masks.zeros |= at[i] == '\0' ? bit : 0;
    }
    return masks;
}

#if defined(__SSE2__)
VYN_INDEX_INLINE Masks baselineMasks(const char* at, bool zeros) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i zero = _mm_setzero_si128();
    Masks masks;
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        const auto bits = [&](__m128i equal) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(equal)))
                   << (16 * part);
        };
        masks.lineFeeds |= bits(_mm_cmpeq_epi8(bytes, lineFeed));
        masks.returns |= bits(_mm_cmpeq_epi8(bytes, carriageReturn));
        masks.tabs |= bits(_mm_cmpeq_epi8(bytes, tab));
        if (zeros)
            masks.zeros |= bits(_mm_cmpeq_epi8(bytes, zero));
    }
    return masks;
}
#else
inline Masks baselineMasks(const char* at, bool zeros) {
    return plainMasks(at, zeros);
}
#endif

// The whole pass, with the block masks of `MaskOf`. Stops at the first zero byte when
// `stopAtZero`; returns the length indexed.
template <Masks (*MaskOf)(const char*, bool), Pass kPass>
VYN_INDEX_INLINE std::uint32_t indexBlocks(const char* text, std::uint32_t from, std::uint32_t to,
                                           std::uint32_t length, Indexer& indexer) {
    constexpr bool stopAtZero = kPass == Pass::IndexToZero || kPass == Pass::CountToZero;
    constexpr bool onlyCount = kPass == Pass::Count || kPass == Pass::CountToZero;
    std::uint32_t at = from;
    for (; to - at >= kBlock; at += kBlock) {
        const Masks masks = MaskOf(text + at, stopAtZero);
        if (stopAtZero && masks.zeros != 0) {
            to = length = at + static_cast<std::uint32_t>(__builtin_ctzll(masks.zeros));
            break;
        }
        const char previous = at > 0 ? text[at - 1] : '\0';
        const char next = length - at > kBlock ? text[at + kBlock] : '\0';
        if constexpr (onlyCount)
            indexer.countBlock(masks, next);
        else
            indexer.block(masks, at, previous, next);
    }
    for (; at < to; ++at) {
        if (stopAtZero && text[at] == '\0') {
            to = at;
            break;
        }
        if constexpr (onlyCount)
            indexer.countByte(text, at, length);
        else
            indexer.byte(text, at, length);
    }
    return to;
}

// One pass with the block masks of `MaskOf`.
template <Masks (*MaskOf)(const char*, bool)>
VYN_INDEX_INLINE std::uint32_t runPass(const char* text, std::uint32_t from, std::uint32_t to,
                                       std::uint32_t length, Pass pass, Indexer& indexer) {
    switch (pass) {
        case Pass::Index:
            return indexBlocks<MaskOf, Pass::Index>(text, from, to, length, indexer);
        case Pass::IndexToZero:
            return indexBlocks<MaskOf, Pass::IndexToZero>(text, from, to, length, indexer);
        case Pass::Count:
            return indexBlocks<MaskOf, Pass::Count>(text, from, to, length, indexer);
        case Pass::CountToZero:
            break;
    }
    return indexBlocks<MaskOf, Pass::CountToZero>(text, from, to, length, indexer);
}

std::uint32_t indexBaseline(const char* text, std::uint32_t from, std::uint32_t to,
                            std::uint32_t length, Pass pass, Indexer& indexer) {
    return runPass<baselineMasks>(text, from, to, length, pass, indexer);
}

#if VYN_INDEX_AVX
__attribute__((target("avx2,bmi,bmi2,popcnt"))) inline std::uint64_t bits(__m256i lowEqual,
                                                                          __m256i highEqual) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(lowEqual))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(highEqual))) << 32;
}

__attribute__((target("avx2,bmi,bmi2,popcnt"))) inline Masks avx2Masks(const char* at, bool zeros) {
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i carriageReturn = _mm256_set1_epi8('\r');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    Masks masks;
    masks.lineFeeds = bits(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(high, lineFeed));
    masks.returns =
        bits(_mm256_cmpeq_epi8(low, carriageReturn), _mm256_cmpeq_epi8(high, carriageReturn));
    masks.tabs = bits(_mm256_cmpeq_epi8(low, tab), _mm256_cmpeq_epi8(high, tab));
    if (zeros)
        masks.zeros = bits(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero));
    return masks;
}

__attribute__((target("avx2,bmi,bmi2,popcnt"))) std::uint32_t indexAvx2(
    const char* text, std::uint32_t from, std::uint32_t to, std::uint32_t length, Pass pass,
    Indexer& indexer) {
    return runPass<avx2Masks>(text, from, to, length, pass, indexer);
}

#define VYN_AVX512_TARGET __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt")))
VYN_AVX512_TARGET inline Masks avx512Masks(const char* at, bool zeros) {
    const __m512i bytes = _mm512_loadu_si512(at);
    Masks masks;
    masks.lineFeeds = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    masks.returns = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
    masks.tabs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\t'));
    if (zeros)
        masks.zeros = _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512());
    return masks;
}

VYN_AVX512_TARGET std::uint32_t indexAvx512(const char* text, std::uint32_t from, std::uint32_t to,
                                            std::uint32_t length, Pass pass, Indexer& indexer) {
    return runPass<avx512Masks>(text, from, to, length, pass, indexer);
}
#endif

// Indexes [from, to) of a text of `length` bytes (from at a block's start), up to a zero byte when
// `stopAtZero`; returns where it stopped.
std::uint32_t runIndex(const char* text, std::uint32_t from, std::uint32_t to, std::uint32_t length,
                       Pass pass, Indexer& indexer) {
#if VYN_INDEX_AVX
    const processor::InstructionSet set = indexInstructions().Current();
    if (set == processor::InstructionSet::Avx512)
        return indexAvx512(text, from, to, length, pass, indexer);
    if (set == processor::InstructionSet::Avx2)
        return indexAvx2(text, from, to, length, pass, indexer);
#endif
    return indexBaseline(text, from, to, length, pass, indexer);
}

}  // namespace

processor::InstructionChoice& indexInstructions() {
    static processor::InstructionChoice choice(
        {processor::InstructionSet::Avx512, processor::InstructionSet::Avx2}, nullptr);
    return choice;
}

// Texts from this size on are indexed in two parts on two threads, the first this much of the
// text: counting the lines of a part takes about half the time of indexing them.
constexpr std::uint32_t kTwoThreadIndex = 4u << 20;
constexpr std::uint64_t kFirstPartPercent = 60;

std::uint64_t tabsIn(const char* text, std::uint32_t from, std::uint32_t to) {
    std::uint64_t tabs = 0;
    const char* const end = text + to;
    for (const char* at = text + from;; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\t', static_cast<std::size_t>(end - at)));
        if (at == nullptr)
            return tabs;
        ++tabs;
    }
}

// The index of a text in two parts at once. The second thread counts the lines of the first part
// (far cheaper than indexing them) so that it writes the second part's starts at their places;
// the first part is the larger one for that. Widths in the second part are counted from the
// split, and the one line across the split is measured on its own. With `stopAtZero` both parts
// stop at a zero byte and `length` becomes where the text ends. False when the parts do not meet
// (bytes that changed meanwhile); nothing is then to be used.
bool indexInParts(const char* text, std::uint32_t& length, bool stopAtZero, std::uint32_t* starts,
                  std::size_t& count, std::uint64_t& widest) {
    const std::uint32_t split =
        static_cast<std::uint32_t>(std::uint64_t{length} * kFirstPartPercent / 100) & ~(kBlock - 1);
    const Pass index = stopAtZero ? Pass::IndexToZero : Pass::Index;
    Indexer first{starts};
    Indexer second{starts};
    std::size_t secondFirst = 0;
    std::uint32_t secondEnd = split;
    const auto indexSecond = [&] {
        Indexer counter{nullptr};
        if (runIndex(text, 0, split, length, stopAtZero ? Pass::CountToZero : Pass::Count,
                     counter) < split)
            return;  // the text ends in the first part
        secondFirst = second.count = counter.count;
        // The part of the line across the split that lies here is never wider than the line; a
        // CR LF pair across the split ends that line at its CR, a byte before this part.
        const bool pairAcross = text[split - 1] == '\r' && text[split] == '\n';
        second.lineKey = split - (pairAcross ? 1 : 0);
        secondEnd = runIndex(text, split, length, length, index, second);
    };
    std::uint32_t firstEnd = 0;
    {
        // With no second thread, one part after the other.
        const std::jthread helper = helperthreads::StartOrRunNow(indexSecond);
        firstEnd = runIndex(text, 0, split, length, index, first);
    }  // both parts are indexed here
    if (firstEnd < split) {
        // A zero byte in the first part ends the text there: the second part counts for nothing.
        length = firstEnd;
        count = first.count;
        widest =
            std::max(first.widest, firstEnd + Indexer::kSevenPerTab * first.tabs - first.lineKey);
        return true;
    }
    if (first.count != secondFirst)
        return false;

    length = secondEnd;
    const std::uint32_t lineStart = starts[first.count - 1];
    std::uint32_t lineEnd = length;
    const bool secondHasBreaks = second.count > secondFirst;
    if (secondHasBreaks) {
        lineEnd = starts[secondFirst] - 1;
        if (text[lineEnd] == '\n' && lineEnd > lineStart && text[lineEnd - 1] == '\r')
            --lineEnd;
    }
    widest =
        std::max({first.widest, second.widest,
                  lineEnd - lineStart + Indexer::kSevenPerTab * tabsIn(text, lineStart, lineEnd)});
    if (secondHasBreaks)
        widest = std::max(widest, length + Indexer::kSevenPerTab * second.tabs - second.lineKey);
    count = second.count;
    return true;
}

// The count and the widest bound of an index whose pass ended at `end`: the last line ends there.
void closeIndex(Indexer& indexer, std::uint32_t end, std::size_t& count, std::uint64_t& widest) {
    indexer.widest =
        std::max(indexer.widest, end + Indexer::kSevenPerTab * indexer.tabs - indexer.lineKey);
    count = indexer.count;
    widest = indexer.widest;
}

std::uint32_t* LineIndex::makeRoom(std::uint32_t length) {
    count_ = 0;
    widestBound_ = 0;
    if (!storage_.reserve((std::size_t{length} + 1) * sizeof(std::uint32_t)))
        return nullptr;
    auto* const first = reinterpret_cast<std::uint32_t*>(storage_.data());
    first[0] = 0;
    return first;
}

// Indexes `length` bytes at `text` (to the first zero byte when `stopAtZero`), copying them to
// `destination` on the way unless it is null. The storage is sized for a line per byte but only
// its written part is ever made present. A large text is indexed in two parts on two threads,
// split by `length` even when a zero byte ends it sooner.
bool buildIndex(const char* text, char* destination, std::uint32_t length, bool stopAtZero,
                LineIndex& index, std::uint32_t* indexed) {
    std::uint32_t* const starts = index.makeRoom(length);
    if (starts == nullptr)
        return false;
    if (destination != nullptr && length > 0)
        std::memcpy(destination, text, length);
    std::uint32_t partsLength = length;
    if (length >= kTwoThreadIndex &&
        indexInParts(text, partsLength, stopAtZero, starts, index.count_, index.widestBound_)) {
        if (indexed != nullptr)
            *indexed = partsLength;
        return true;
    }
    Indexer indexer{starts};
    const std::uint32_t done =
        runIndex(text, 0, length, length, stopAtZero ? Pass::IndexToZero : Pass::Index, indexer);
    closeIndex(indexer, done, index.count_, index.widestBound_);
    if (indexed != nullptr)
        *indexed = done;
    return true;
}

struct PartialIndex::State {
    const char* text = nullptr;
    std::uint32_t length = 0;
    std::uint32_t at = 0;
    LineIndex* index = nullptr;
    Indexer indexer{nullptr};
};

PartialIndex::PartialIndex() : state_(std::make_unique<State>()) {}

PartialIndex::~PartialIndex() = default;

bool PartialIndex::begin(const char* text, std::uint32_t length, LineIndex& index) {
    *state_ = State{};
    std::uint32_t* const starts = index.makeRoom(length);
    if (starts == nullptr)
        return false;
    state_->text = text;
    state_->length = length;
    state_->index = &index;
    state_->indexer.starts = starts;
    return true;
}

void PartialIndex::indexTo(std::uint32_t until) {
    State& state = *state_;
    // Whole blocks only, so that the next piece starts at a block as runIndex wants it; the last
    // bytes go with the piece that reaches the end.
    until = until >= state.length ? state.length : until & ~(kBlock - 1);
    if (until <= state.at)
        return;
    state.at = runIndex(state.text, state.at, until, state.length, Pass::Index, state.indexer);
}

std::uint32_t PartialIndex::indexed() const {
    return state_->at;
}

std::size_t PartialIndex::knownStarts() const {
    return state_->indexer.count;
}

std::uint64_t PartialIndex::widestSoFar() const {
    return state_->indexer.widest;
}

void PartialIndex::finish() {
    closeIndex(state_->indexer, state_->at, state_->index->count_, state_->index->widestBound_);
}

bool copyAndIndex(const char* source, char* destination, std::uint32_t length, LineIndex& index) {
    return buildIndex(source, destination, length, false, index, nullptr);
}

bool indexText(const char* text, std::uint32_t length, LineIndex& index) {
    return buildIndex(text, nullptr, length, false, index, nullptr);
}

bool indexToZero(const char* text, std::uint32_t room, LineIndex& index, std::uint32_t& length) {
    return buildIndex(text, nullptr, room, true, index, &length);
}

std::size_t beforeBreak(std::string_view text, std::size_t start, std::size_t next) {
    std::size_t end = next;
    if (end > start && text[end - 1] == '\n')
        --end;
    if (end > start && text[end - 1] == '\r')
        --end;
    return end;
}

std::size_t contentEnd(std::string_view text, const LineIndex& index, std::size_t line) {
    if (line + 1 >= index.size())
        return text.size();
    return beforeBreak(text, index[line], index[line + 1]);
}

std::size_t lineOf(const LineIndex& index, std::size_t offset) {
    const auto after = std::upper_bound(index.begin(), index.end(), offset);
    return static_cast<std::size_t>(after - index.begin()) - 1;
}

}  // namespace textlines
