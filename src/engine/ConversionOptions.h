// The four option bytes that steer a conversion. Plain data: the window reads them from its
// controls, vyn-convert from its command line; the engine only reads them.
#pragma once

#include <cstdint>

namespace engine {

enum ConversionDirection : std::uint8_t {
    TabsToSpaces = 0,
    SpacesToTabs = 1,  // any value other than 0 compresses
};

struct ConversionOptions {
    std::uint8_t direction = TabsToSpaces;
    std::uint8_t tabWidth = 8;                // 2..8; a divisor, never 0
    std::uint8_t stripExcessSpacing = 0;      // honoured only when expanding
    std::uint8_t truncateTrailingSpaces = 0;  // honoured only when compressing
};

}  // namespace engine
