// The value of -t/--tab-width as GNU expand takes it: one width, or a list of stops separated by
// commas or blanks ("4,8,12"), whose last entry may be "+N" (stops every N columns past the last
// one) or "/N" (stops at every multiple of N past it). Also the text that gives a list back.
#pragma once

#include <optional>
#include <string>

#include "engine/TabStops.h"

namespace cli {

struct TabStopValue {
    // One width (a list of one stop, or "+N" or "/N" alone, also means a width).
    std::optional<unsigned> width;
    engine::TabStops list;  // otherwise
    std::string error;      // set when the value is not a width or a list
};

TabStopValue ParseTabStopValue(const std::string& text);

// "4,8,12", "2,+4", "2,/4".
std::string TabStopListText(const engine::TabStops& stops);

}  // namespace cli
