// A comment is recognised by its words wherever they stand on the line: the marker, optional
// blanks after "vyn-convert:", then the exception's name, which must not run on into more
// letters, digits or hyphens (so "disable" is not "disabled" or "disable-lines").
#include "cli/InlineExceptions.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cli {

namespace {

enum class Exception { Line, NextLine, File, Block, EndBlock };

struct Marker {
    std::string_view prefix;  // the words before the exception's name
    bool blanksAfter;         // blanks may stand between the prefix and the name
};

constexpr Marker kMarkers[] = {{"vyn-convert:", true}, {"editorconfig-checker-", false}};

constexpr std::pair<std::string_view, Exception> kNames[] = {
    {"disable-next-line", Exception::NextLine},
    {"disable-line", Exception::Line},
    {"disable-file", Exception::File},
    {"disable", Exception::Block},
    {"enable", Exception::EndBlock},
};

bool RunsOn(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The exception the line names, if any (the first one on it).
std::optional<Exception> ExceptionOn(std::string_view line) {
    for (const Marker& marker : kMarkers) {
        for (std::size_t at = line.find(marker.prefix); at != std::string_view::npos;
             at = line.find(marker.prefix, at + 1)) {
            std::size_t name = at + marker.prefix.size();
            if (marker.blanksAfter) {
                while (name < line.size() && (line[name] == ' ' || line[name] == '\t'))
                    ++name;
            }
            for (const auto& [word, exception] : kNames) {
                if (line.substr(name, word.size()) != word)
                    continue;
                const std::size_t after = name + word.size();
                if (after < line.size() && RunsOn(line[after]))
                    continue;
                return exception;
            }
        }
    }
    return std::nullopt;
}

void Add(std::vector<LineSpan>& spans, std::size_t first, std::size_t last) {
    if (!spans.empty() && first <= spans.back().last + 1) {
        spans.back().last = std::max(spans.back().last, last);
        return;
    }
    spans.push_back({first, last});
}

}  // namespace

// Every file that --check, --diff or -i reads whole is searched: a search by a marker's first
// byte alone stops at every "v" and "e" of the text. So each marker is looked for by its first
// and last bytes together, sixteen places at a time (SSE2, on every x86-64), sixty-four of them
// told by one test, and the rest is compared only where both stand; the last places, and other
// processors, search as before.
bool MayHoldInlineException(std::string_view text) {
    std::size_t at = 0;
#if defined(__SSE2__)
    constexpr std::size_t kCount = std::size(kMarkers);
    std::size_t longest = 0;
    __m128i first[kCount];
    __m128i last[kCount];
    for (std::size_t k = 0; k < kCount; ++k) {
        longest = std::max(longest, kMarkers[k].prefix.size());
        first[k] = _mm_set1_epi8(kMarkers[k].prefix.front());
        last[k] = _mm_set1_epi8(kMarkers[k].prefix.back());
    }
    const char* const p = text.data();
    const auto load = [](const char* from) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    };
    // The places in the 16 from `from` where a marker's first and last bytes both stand.
    const auto candidates = [&](std::size_t from, std::size_t k) {
        const std::string_view prefix = kMarkers[k].prefix;
        return _mm_and_si128(_mm_cmpeq_epi8(load(p + from), first[k]),
                             _mm_cmpeq_epi8(load(p + from + prefix.size() - 1), last[k]));
    };
    const auto holds = [&](std::size_t from) {
        for (std::size_t k = 0; k < kCount; ++k) {
            const std::string_view prefix = kMarkers[k].prefix;
            for (auto both = static_cast<unsigned>(_mm_movemask_epi8(candidates(from, k)));
                 both != 0; both &= both - 1) {
                const std::size_t start = from + static_cast<std::size_t>(__builtin_ctz(both));
                if (text.substr(start, prefix.size()) == prefix)
                    return true;
            }
        }
        return false;
    };
    // Most stretches of 64 hold no candidate at all: one test tells.
    for (; at + 63 + longest <= text.size(); at += 64) {
        __m128i any = _mm_setzero_si128();
        for (std::size_t block = 0; block < 64; block += 16) {
            for (std::size_t k = 0; k < kCount; ++k)
                any = _mm_or_si128(any, candidates(at + block, k));
        }
        if (_mm_movemask_epi8(any) == 0)
            continue;
        for (std::size_t block = 0; block < 64; block += 16) {
            if (holds(at + block))
                return true;
        }
    }
    for (; at + 15 + longest <= text.size(); at += 16) {
        if (holds(at))
            return true;
    }
#endif
    const std::string_view rest = text.substr(at);
    return std::any_of(std::begin(kMarkers), std::end(kMarkers), [&](const Marker& marker) {
        return rest.find(marker.prefix) != std::string_view::npos;
    });
}

InlineExceptions FindInlineExceptions(std::string_view text) {
    InlineExceptions found;
    if (!MayHoldInlineException(text))
        return found;
    const std::vector<std::size_t> starts = LineStartsOf(text);
    const std::size_t lines = text.empty() ? 0 : starts.size();
    constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
    std::size_t blockFrom = kNoBlock;  // the line that opened the block not yet closed
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t start = starts[line];
        const std::size_t end = line + 1 < lines ? starts[line + 1] : text.size();
        const std::optional<Exception> exception = ExceptionOn(text.substr(start, end - start));
        if (!exception)
            continue;
        switch (*exception) {
            case Exception::File:
                found.wholeFile = true;
                found.spans = {{0, lines - 1}};
                return found;
            case Exception::Line:
                if (blockFrom == kNoBlock)
                    Add(found.spans, line, line);
                break;
            case Exception::NextLine:
                if (blockFrom == kNoBlock && line + 1 < lines)
                    Add(found.spans, line + 1, line + 1);
                break;
            case Exception::Block:
                if (blockFrom == kNoBlock)
                    blockFrom = line;
                break;
            case Exception::EndBlock:
                if (blockFrom != kNoBlock) {
                    Add(found.spans, blockFrom, line);
                    blockFrom = kNoBlock;
                }
                break;
        }
    }
    if (blockFrom != kNoBlock)
        Add(found.spans, blockFrom, lines - 1);
    return found;
}

}  // namespace cli
