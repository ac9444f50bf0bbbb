// Turns a fuzzer's bytes into conversion options and a text: the first two bytes choose the
// direction, the option of that direction and the width (always 2..8); the rest is the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ConversionOptions.h"

struct FuzzCase {
    ConversionOptions options;
    std::string text;  // may hold zero bytes
};

inline FuzzCase ReadFuzzCase(const std::uint8_t* data, std::size_t size) {
    FuzzCase fuzzCase;
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    const std::uint8_t width = size > 1 ? data[1] : 0;
    fuzzCase.options.direction = (choice & 1) ? SpacesToTabs : TabsToSpaces;
    fuzzCase.options.stripExcessSpacing = (choice >> 1) & 1;
    fuzzCase.options.truncateTrailingSpaces = (choice >> 2) & 1;
    fuzzCase.options.tabWidth = static_cast<std::uint8_t>(2 + width % 7);
    if (size > 2) {
        fuzzCase.text.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    }
    return fuzzCase;
}

// Runs ConvertText as the program does: a zero-terminated source and a zero-filled output of
// exactly ConvertedSizeBound bytes (the address sanitizer catches any store past it). Aborts if
// a byte after the text is not zero.
std::string ConvertWholeText(const ConversionOptions& options, const std::string& text,
                             std::uint8_t& column);
