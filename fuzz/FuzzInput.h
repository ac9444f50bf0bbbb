// Turns a fuzzer's bytes into conversion options and a text: the first two bytes choose the
// direction, the option of that direction and the width (always 2..8); the rest is the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ConversionOptions.h"
#include "engine/TextOptions.h"

struct FuzzCase {
    engine::ConversionOptions options;
    std::string text;  // may hold zero bytes
};

inline FuzzCase ReadFuzzCase(const std::uint8_t* data, std::size_t size) {
    FuzzCase fuzzCase;
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    const std::uint8_t width = size > 1 ? data[1] : 0;
    fuzzCase.options.direction = (choice & 1) ? engine::SpacesToTabs : engine::TabsToSpaces;
    fuzzCase.options.stripExcessSpacing = (choice >> 1) & 1;
    fuzzCase.options.truncateTrailingSpaces = (choice >> 2) & 1;
    fuzzCase.options.tabWidth = static_cast<std::uint8_t>(2 + width % 7);
    if (size > 2) {
        fuzzCase.text.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    }
    return fuzzCase;
}

// Every option of vyn-convert from the same two bytes: the choice byte's bits 0-2 as above, bit 3
// the indentation rules, bit 4 trimming, bit 5 the final line end, bits 6-7 the line-end form
// (3: kept, with the blank lines at the end dropped), the width byte's bit 6 removing the final
// line ends instead of adding one and writing CR instead of keeping line ends;
// the width byte gives 1..32 for the indentation rules (its top bits the from-width) and 2..8
// for the window's, unless its top bit asks for the editor's columns on whole lines: then its low
// five bits give 1..32 and bits 5-6 a list of stops (none, "4,8,12", "2,+4", "3,/5").
// A list of stops for the editor's columns: none, "4,8,12", "2,+4" or "3,/5".
inline engine::TabStops FuzzTabStops(unsigned choice) {
    engine::TabStops stops;
    switch (choice % 4) {
        case 1:
            stops.listed = {4, 8, 12};
            break;
        case 2:
            stops.listed = {2};
            stops.after = engine::TabStops::After::Increment;
            stops.every = 4;
            break;
        case 3:
            stops.listed = {3};
            stops.after = engine::TabStops::After::Multiple;
            stops.every = 5;
            break;
        default:
            break;
    }
    return stops;
}

inline engine::TextOptions ReadTextOptions(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    const std::uint8_t width = size > 1 ? data[1] : 0;
    engine::TextOptions options;
    options.conversion = ReadFuzzCase(data, size > 2 ? 2 : size).options;
    options.leadingOnly = (choice >> 3) & 1;
    options.hygiene.trimTrailing = (choice >> 4) & 1;
    options.hygiene.addFinalNewline = (choice >> 5) & 1;
    options.hygiene.lineEnds = static_cast<engine::LineEndForm>((choice >> 6) % 3);
    options.hygiene.dropBlankLinesAtEnd = (choice >> 6) == 3;
    // The width byte's bit 6 turns adding the final line end into removing it, and the line
    // ends kept into CR.
    if ((width >> 6) & 1) {
        options.hygiene.removeFinalLineEnds = options.hygiene.addFinalNewline;
        options.hygiene.addFinalNewline = false;
        if (options.hygiene.lineEnds == engine::LineEndForm::Keep)
            options.hygiene.lineEnds = engine::LineEndForm::Cr;
    }
    if (options.leadingOnly) {
        static constexpr std::uint8_t kFromWidths[] = {0, 1, 2, 3, 4, 8, 16, 32};
        options.conversion.tabWidth = static_cast<std::uint8_t>(1 + width % 32);
        options.conversion.stripExcessSpacing = 0;
        options.conversion.truncateTrailingSpaces = 0;
        options.fromWidth = kFromWidths[width >> 5];
    } else if (width & 0x80) {
        options.rules = engine::ColumnRules::Editor;
        options.conversion.tabWidth = static_cast<std::uint8_t>(1 + width % 32);
        options.conversion.stripExcessSpacing = 0;
        options.conversion.truncateTrailingSpaces = 0;
        options.tabStops = FuzzTabStops(width >> 5);
    }
    return options;
}

// Runs ConvertText as the program does: a zero-terminated source and a zero-filled output of
// exactly ConvertedSizeBound bytes (the address sanitizer catches any store past it). Aborts if
// a byte after the text is not zero.
std::string ConvertWholeText(const engine::ConversionOptions& options, const std::string& text,
                             std::uint8_t& column);
