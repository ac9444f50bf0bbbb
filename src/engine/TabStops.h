// Where the tab stops of a line lie when columns are counted as an editor counts them: every
// `width` columns, or at listed columns as GNU expand takes them (-t 4,8,12), optionally followed
// by stops every N columns past the last listed one (-t 2,+4) or at every multiple of N past it
// (-t 2,/4). Columns start at 0 and never wrap. Plain data and one lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct TabStops {
    enum class After : std::uint8_t {
        None,       // no stop past the last listed one
        Increment,  // +N: every N columns from the last listed stop
        Multiple,   // /N: every multiple of N past the last listed stop
    };

    // The columns of the listed stops, ascending, each 1..32 columns past the one before (the
    // first 1..32 past column 0). Empty: stops every `width` columns.
    std::vector<std::uint32_t> listed;
    After after = After::None;
    std::uint32_t every = 0;  // N of After::Increment and After::Multiple, 1..32

    bool IsList() const { return !listed.empty() || after != After::None; }

    // The most columns from one stop to the next (and from column 0 to the first stop).
    unsigned LargestGap(unsigned width) const;

    // The first stop past `column`. `index` is the caller's place in the list: 0 at a line's
    // start, and it only moves forward while the column grows. Sets `pastLast` (and returns 0)
    // when no stop lies past `column`.
    std::uint64_t Next(std::uint64_t column, unsigned width, std::size_t& index,
                       bool& pastLast) const {
        pastLast = false;
        if (!IsList())
            return column + (width - column % width);
        for (; index < listed.size(); ++index) {
            if (column < listed[index])
                return listed[index];
        }
        if (after == After::Multiple)
            return column + (every - column % every);
        if (after == After::Increment) {
            const std::uint64_t last = listed.empty() ? 0 : listed.back();
            return column + (every - (column - last) % every);
        }
        pastLast = true;
        return 0;
    }
};

}  // namespace engine
