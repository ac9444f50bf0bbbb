// Lines end at LF, CR LF or a lone CR; blank lines say nothing of the indentation and are skipped.
#include "cli/IndentUnit.h"

#include <array>
#include <cstdint>

namespace cli {

InferredUnit InferIndentUnit(std::string_view text) {
    // Counts each increase in indentation by its size, so steps[4] holds how many lines sit 4
    // columns deeper than the line before; increases wider than 32 columns are not counted.
    constexpr std::size_t kLongestStep = 32;
    std::array<std::uint64_t, kLongestStep + 1> steps{};
    std::uint64_t stepCount = 0;
    bool tabIndented = false, spaceIndented = false;
    std::size_t previous = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        // A CR directly followed by LF is consumed as one line end; a lone CR or LF moves on by
        // one character.
        at = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
                            text[end + 1] == '\n'
                        ? 2
                        : 1);
        const std::size_t indent = line.find_first_not_of(" \t");
        if (indent == std::string_view::npos)
            continue;  // blank
        const std::string_view leading = line.substr(0, indent);
        // A tab anywhere in the leading blanks marks the file and skips the line without updating
        // `previous`.
        if (leading.find('\t') != std::string_view::npos) {
            tabIndented = true;
            continue;
        }
        if (indent > 0)
            spaceIndented = true;
        // Only deeper lines count. For indents 0, 4, 8, 4, 8, this gives steps[4] = 3 and
        // stepCount = 3.
        if (indent > previous && indent - previous <= kLongestStep) {
            ++steps[indent - previous];
            ++stepCount;
        }
        previous = indent;
    }
    InferredUnit unit;
    if (!spaceIndented)
        return unit;
    unit.outcome = InferredUnit::Outcome::Unclear;
    if (tabIndented) {
        unit.why =
            "its indentation mixes tabs and spaces and no tab width is set; left alone "
            "(set tab_width, or -w)";
        return unit;
    }
    // The comparison is strict, so on a tie the smaller step wins.
    std::size_t best = 1;
    for (std::size_t step = 2; step <= kLongestStep; ++step) {
        if (steps[step] > steps[best])
            best = step;
    }
    // With no counted step, best stays 1 and the file is Unclear. With three 4-column steps out of
    // five, 2×3 > 5, so the width is 4.
    if (best < 2 || best > 8 || 2 * steps[best] <= stepCount) {
        unit.why =
            "no clear indentation unit and no tab width is set; left alone (set "
            "tab_width, or -w)";
        return unit;
    }
    unit.outcome = InferredUnit::Outcome::Inferred;
    unit.width = static_cast<unsigned>(best);
    return unit;
}

}  // namespace cli
