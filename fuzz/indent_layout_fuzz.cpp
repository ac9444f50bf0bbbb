// Fuzz target: --leading-only keeps the look. For the width and direction the input chooses, the
// column of every line's first non-blank byte is unchanged, every byte after the indentation is
// unchanged, a second run changes nothing, and chunks of the sizes the input chooses give the
// bytes of one feed. With a from-width, the result equals the line-by-line reference and chunking
// still changes nothing. The same input also runs the editor's columns on whole lines (or on the
// indentation with a list of stops), which must keep every character's column.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "engine/TextPipeline.h"
#include "reference/ReferenceText.h"

using engine::ColumnRules;
using engine::ConversionDirection;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using engine::TextOptions;
using engine::TextPipeline;

namespace {

std::string Run(const TextOptions& options, const std::string& text, std::size_t chunk) {
    TextPipeline pipeline(options);
    std::string result;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        const std::size_t size = std::min(chunk, text.size() - at);
        std::vector<unsigned char> out(pipeline.MaxFeedOutput(size));
        const std::size_t written = pipeline.Feed(
            reinterpret_cast<const unsigned char*>(text.data()) + at, size, out.data());
        if (written > out.size()) {
            std::abort();
        }
        result.append(reinterpret_cast<const char*>(out.data()), written);
    }
    std::vector<unsigned char> tail(pipeline.MaxFinishOutput());
    result.append(reinterpret_cast<const char*>(tail.data()), pipeline.Finish(tail.data()));
    return result;
}

// Every line with its indentation taken off: what must come through unchanged.
std::string WithoutIndentation(const std::string& text) {
    std::string rest;
    bool atStart = true;
    for (const char c : text) {
        if (atStart && (c == ' ' || c == '\t'))
            continue;
        atStart = c == '\n' || c == '\r';
        rest += c;
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    TextOptions options;
    options.leadingOnly = true;
    options.conversion.direction = (data[0] & 1) ? SpacesToTabs : TabsToSpaces;
    options.conversion.tabWidth = static_cast<std::uint8_t>(1 + (data[0] >> 1) % 32);
    const std::size_t chunk = 1 + data[1] % 64;
    const unsigned from = data[2] % 40;  // 0 (the same width) most of the time
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

    const std::string once = Run(options, text, text.size() + 1);
    if (Run(options, text, chunk) != once) {
        std::abort();
    }
    const unsigned width = options.conversion.tabWidth;
    if (FirstNonBlankColumns(once, width) != FirstNonBlankColumns(text, width)) {
        std::abort();
    }
    if (WithoutIndentation(once) != WithoutIndentation(text)) {
        std::abort();
    }
    if (Run(options, once, chunk) != once) {
        std::abort();
    }
    if (from >= 1 && from <= 32) {
        options.fromWidth = static_cast<std::uint8_t>(from);
        const std::string regrown = Run(options, text, chunk);
        if (regrown != Run(options, text, text.size() + 1) ||
            regrown !=
                ReferenceIndent(static_cast<ConversionDirection>(options.conversion.direction),
                                width, from, text)) {
            std::abort();
        }
    }
    // The editor's columns on whole lines, or on indentation with a list of stops: every
    // character keeps its column, chunks change nothing, and the line-by-line reference agrees.
    TextOptions columns;
    columns.rules = ColumnRules::Editor;
    columns.conversion = options.conversion;
    columns.leadingOnly = (data[2] >> 5) & 1;
    columns.tabStops = FuzzTabStops(data[2] >> 6);
    const std::string converted = Run(columns, text, text.size() + 1);
    if (Run(columns, text, chunk) != converted) {
        std::abort();
    }
    const auto direction = static_cast<ConversionDirection>(columns.conversion.direction);
    if (converted !=
        ReferenceColumns(direction, width, columns.tabStops, columns.leadingOnly, text)) {
        std::abort();
    }
    if (DisplayLayout(converted, width, columns.tabStops) !=
        DisplayLayout(text, width, columns.tabStops)) {
        std::abort();
    }
    return 0;
}
