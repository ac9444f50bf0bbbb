// Fuzz target: a text without tabs, compressed without truncation and then expanded without
// stripping at the same width, comes back unchanged. Compression turns a segment into a tab only
// when the segment ends at the first cell end after its first space, which is exactly where the
// expansion of a tab standing in that first space's column stops; every other byte keeps its
// column in both directions, so the counters of both passes agree byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "FuzzInput.h"

using engine::ConversionOptions;
using engine::SpacesToTabs;
using engine::TabsToSpaces;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzCase fuzzCase = ReadFuzzCase(data, size);
    std::string text = fuzzCase.text.substr(0, fuzzCase.text.find('\0'));
    std::replace(text.begin(), text.end(), '\t', ' ');  // tabs in the source do not come back

    ConversionOptions options = fuzzCase.options;
    options.direction = SpacesToTabs;
    options.truncateTrailingSpaces = 0;
    std::uint8_t column = 0;
    const std::string compressed = ConvertWholeText(options, text, column);
    options.direction = TabsToSpaces;
    options.stripExcessSpacing = 0;
    if (ConvertWholeText(options, compressed, column) != text) {
        std::abort();
    }
    return 0;
}
