// The text viewer's column arithmetic on raw bytes, free of Qt: how a byte sequence reads as
// characters (valid UTF-8, else one Latin-1 character per byte) and the column each character
// starts at (tabs advance to the next multiple of eight). Painting and input stay in TextViewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace textlines {

inline constexpr int kTabColumns = 8;

// One character: its code point and how many bytes it takes.
struct Character {
    char32_t code;
    unsigned length;
};

// The character at `at`: a well-formed UTF-8 sequence (no overlong forms, no surrogates, at most
// U+10FFFF) reads as its code point; any other byte reads as itself, a Latin-1 character.
Character characterAt(const char* at, const char* end);

// The column after a character that starts at `column`.
inline std::uint64_t columnAfter(std::uint64_t column, char32_t code) {
    return code == U'\t' ? (column / kTabColumns + 1) * kTabColumns : column + 1;
}

// How many bytes from `at`, at most `limit`, are plain ASCII other than the tab: one column each.
std::size_t plainRun(const char* at, std::size_t limit);

// Walks the characters from `at` (at `column`) until the column reaches `target` or the bytes
// end; returns where it stopped, with `column` the column there.
const char* skipToColumn(const char* at, const char* end, std::uint64_t& column,
                         std::uint64_t target);

// Column at which the character at `offset` starts, counted from `lineStart`.
std::uint64_t columnOf(std::string_view text, std::size_t lineStart, std::size_t offset);

// The character boundary in [lineStart, lineEnd] whose column is nearest to `column` (ties go to
// the left one), for mouse clicks and up/down moves.
std::size_t offsetNearColumn(std::string_view text, std::size_t lineStart, std::size_t lineEnd,
                             double column);

// The character boundary before `offset`, not before `lineStart`.
std::size_t previousBoundary(std::string_view text, std::size_t lineStart, std::size_t offset);

}  // namespace textlines
