// The largest gap bounds how many spaces one tab can become.
#include "engine/TabStops.h"

#include <algorithm>

namespace engine {

unsigned TabStops::LargestGap(unsigned width) const {
    if (!IsList())
        return width;
    unsigned gap = after == After::None ? 1 : every;
    std::uint32_t before = 0;
    for (const std::uint32_t stop : listed) {
        gap = std::max<unsigned>(gap, stop - before);
        before = stop;
    }
    return gap;
}

}  // namespace engine
