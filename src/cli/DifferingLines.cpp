// Both sides are compared where they have arrived, straight from the caller's buffers while they
// are fresh in the cache; only what one side is ahead by is copied, to wait for the other. The
// compare and the count of line ends take 16 bytes at a time on processors with SSE2 (every
// x86-64), and a byte at a time elsewhere.
#include "cli/DifferingLines.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cli {

std::size_t FirstDifference(const char* a, const char* b, std::size_t size) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const auto load = [](const char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    for (; at + 64 <= size; at += 64) {
        const __m128i e0 = _mm_cmpeq_epi8(load(a + at), load(b + at));
        const __m128i e1 = _mm_cmpeq_epi8(load(a + at + 16), load(b + at + 16));
        const __m128i e2 = _mm_cmpeq_epi8(load(a + at + 32), load(b + at + 32));
        const __m128i e3 = _mm_cmpeq_epi8(load(a + at + 48), load(b + at + 48));
        const __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
        if (_mm_movemask_epi8(all) != 0xFFFF)
            break;
    }
    for (; at + 16 <= size; at += 16) {
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(load(a + at), load(b + at)));
        if (same != 0xFFFF)
            return at + static_cast<std::size_t>(__builtin_ctz(~same & 0xFFFF));
    }
#endif
    while (at < size && a[at] == b[at])
        ++at;
    return at;
}

namespace {

// The LFs in `text`, and with `loneCrs` also each CR followed by a byte other than LF. Each 16
// bytes add 1 to a byte lane per match (a compare gives -1); the lanes are summed before 255
// steps can overflow them. Whether a CR is lone is told by the bytes loaded one further on, so
// then the vector loop stops 17 bytes before the end; and as most texts hold few CRs or none, 64
// bytes with no CR among them count only their LFs, told by one test.
std::uint64_t CountEnds(std::string_view text, bool loneCrs) {
    const char* const p = text.data();
    const std::size_t size = text.size();
    std::uint64_t count = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const std::size_t reach = loneCrs ? 17 : 16;
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    const auto load = [p](std::size_t from) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    };
    // The matches in the 16 bytes from `from`.
    const auto ends = [&](std::size_t from) {
        const __m128i here = load(from);
        __m128i found = _mm_cmpeq_epi8(here, lf);
        if (loneCrs) {
            found = _mm_or_si128(found, _mm_andnot_si128(_mm_cmpeq_epi8(load(from + 1), lf),
                                                         _mm_cmpeq_epi8(here, cr)));
        }
        return found;
    };
    while (at + reach <= size) {
        __m128i lanes = zero;
        int steps = 0;
        if (loneCrs) {
            for (; steps + 4 <= 255 && at + 64 + 1 <= size; steps += 4, at += 64) {
                const __m128i b0 = load(at);
                const __m128i b1 = load(at + 16);
                const __m128i b2 = load(at + 32);
                const __m128i b3 = load(at + 48);
                const __m128i crs =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b0, cr), _mm_cmpeq_epi8(b1, cr)),
                                 _mm_or_si128(_mm_cmpeq_epi8(b2, cr), _mm_cmpeq_epi8(b3, cr)));
                if (_mm_movemask_epi8(crs) != 0) {
                    for (std::size_t block = 0; block < 64; block += 16)
                        lanes = _mm_sub_epi8(lanes, ends(at + block));
                    continue;
                }
                lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b0, lf));
                lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b1, lf));
                lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b2, lf));
                lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b3, lf));
            }
        }
        for (; steps < 255 && at + reach <= size; ++steps, at += 16)
            lanes = _mm_sub_epi8(lanes, ends(at));
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; at < size; ++at) {
        if (p[at] == '\n' || (loneCrs && p[at] == '\r' && at + 1 < size && p[at + 1] != '\n'))
            ++count;
    }
    return count;
}

}  // namespace

std::uint64_t CountLineEnds(std::string_view text) {
    return CountEnds(text, true);
}

std::uint64_t CountLineFeeds(std::string_view text) {
    return CountEnds(text, false);
}

namespace {

// The first LF or CR in `text`, or its size.
std::size_t FindLineEnd(std::string_view text) {
    const char* const p = text.data();
    const std::size_t size = text.size();
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; at + 16 <= size; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const int ends =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(here, lf), _mm_cmpeq_epi8(here, cr)));
        if (ends != 0)
            return at + static_cast<std::size_t>(__builtin_ctz(ends));
    }
#endif
    while (at < size && p[at] != '\n' && p[at] != '\r')
        ++at;
    return at;
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

// What is left of this call's bytes is copied to wait for the other side; the held bytes
// already compared are dropped once they are most of what is held.
void DifferingLines::Side::Keep() {
    if (heldAt == held.size()) {
        held.clear();
        heldAt = 0;
    } else if (heldAt > (64u << 10) && heldAt * 2 > held.size()) {
        held.erase(0, heldAt);
        heldAt = 0;
    }
    if (at < size)
        held.append(data + at, size - at);
    data = nullptr;
    size = at = 0;
}

void DifferingLines::Take(const unsigned char* before, std::size_t beforeSize,
                          const unsigned char* after, std::size_t afterSize) {
    before_.data = reinterpret_cast<const char*>(before);
    before_.size = beforeSize;
    after_.data = reinterpret_cast<const char*>(after);
    after_.size = afterSize;
    Run(false);
    before_.Keep();
    after_.Keep();
}

void DifferingLines::Finish() {
    Run(true);
}

// Compares while both sides have bytes; at the text's end a side that has run out differs from
// the other's bytes, as an empty line.
void DifferingLines::Run(bool atEnd) {
    for (;;) {
        if (walking_) {
            WalkLine(before_, atEnd);
            WalkLine(after_, atEnd);
            if (!before_.lineDone || !after_.lineDone)
                return;
            EndLine();
            continue;
        }
        const std::string_view before = before_.Ahead();
        const std::string_view after = after_.Ahead();
        if (before.empty() || after.empty()) {
            if (!atEnd)
                return;
            if (before.empty() && after.empty()) {
                AlikeLines(prefix_);  // the last line, alike, ends with the text
                prefix_.clear();
                return;
            }
            StartLine(before, after);
            continue;
        }
        const std::size_t common = std::min(before.size(), after.size());
        const std::size_t alike = FirstDifference(before.data(), after.data(), common);
        if (alike > 0) {
            PassAlike(before.substr(0, alike));
            before_.Pass(alike);
            after_.Pass(alike);
        }
        if (alike < common)
            StartLine(before.substr(alike), after.substr(alike));
    }
}

// Bytes alike on both sides: only the line ends in them count, and the line in progress at
// their end is kept for the moment it turns out to differ.
void DifferingLines::PassAlike(std::string_view alike) {
    if (!handler_) {
        afterCr_ = alike.back() == '\r';
        return;
    }
    if (afterCr_ && alike.front() != '\n') {
        ++lineEnds_;  // the CR that ended the last stretch ended its line
        AlikeLines(prefix_);
        prefix_.clear();
    }
    if (numbered_)
        lineEnds_ += CountLineEnds(alike);
    afterCr_ = alike.back() == '\r';
    // The line in progress starts after the last line end; a CR at the very end stays in it
    // until the next byte tells a lone CR from CR LF.
    std::size_t end = alike.size() - (afterCr_ ? 1 : 0);
    std::size_t start = end;
    while (start > 0 && !IsLineEnd(alike[start - 1]))
        --start;
    if (start == 0) {
        prefix_ += alike;
        return;
    }
    AlikeLines(prefix_);
    AlikeLines(alike.substr(0, start));
    prefix_.assign(alike.substr(start));
}

// The sides differ at the first byte of `before` and `after` (an empty one has run out at the
// text's end). The line in progress differs, unless a CR just ended it alike on both sides: then
// the next line does, from its first byte.
void DifferingLines::StartLine(std::string_view before, std::string_view after) {
    const bool lfFollows =
        (!before.empty() && before.front() == '\n') || (!after.empty() && after.front() == '\n');
    if (afterCr_ && !lfFollows) {
        ++lineEnds_;
        AlikeLines(prefix_);
        prefix_.clear();
        afterCr_ = false;
    }
    ++changedLines_;
    walking_ = true;
    for (Side* side : {&before_, &after_}) {
        side->crWaits = afterCr_;
        side->lineDone = false;
        if (handler_)
            side->line = prefix_;
    }
    prefix_.clear();
    afterCr_ = false;
}

// Passes the rest of a differing line on one side, up to and with its line end.
void DifferingLines::WalkLine(Side& side, bool atEnd) {
    while (!side.lineDone) {
        const std::string_view ahead = side.Ahead();
        if (ahead.empty()) {
            side.lineDone = atEnd;  // at the text's end the line ends there
            return;
        }
        std::size_t take = 0;
        if (side.crWaits) {
            take = ahead.front() == '\n' ? 1 : 0;
            side.crWaits = false;
            side.lineDone = true;
        } else {
            const std::size_t end = FindLineEnd(ahead);
            take = std::min(end + 1, ahead.size());
            if (end < ahead.size()) {
                side.crWaits = ahead[end] == '\r';
                side.lineDone = !side.crWaits;
            }
        }
        if (handler_)
            side.line.append(ahead.data(), take);
        side.Pass(take);
    }
}

void DifferingLines::EndLine() {
    walking_ = false;
    ++lineEnds_;
    if (handler_)
        handler_(numbered_ ? lineEnds_ : 0, before_.line, after_.line);
}

}  // namespace cli
