// Indentation as an editor shows it (--leading-only): worked examples in the T-and-dot notation,
// the column of every line's first non-blank byte kept, a second run changing nothing, agreement
// with the line-by-line reference and the same bytes for any chunking, at every width 1..32.
#include <gtest/gtest.h>

#include <random>

#include "reference/ReferenceText.h"
#include "support/EngineHarness.h"

using engine::ConversionDirection;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using engine::TextOptions;

namespace {

// Builds the options for indentation-only conversion; width and from are narrowed to one byte
// each, and a from of 0 is what every plain conversion here passes, while a nonzero from redraws
// indentation measured in stops of that width at the new width, as the examples from width 2 to 4
// show (six spaces are three stops of 2, drawn as twelve spaces).
TextOptions Leading(ConversionDirection direction, unsigned width, unsigned from = 0) {
    TextOptions options;
    options.leadingOnly = true;
    options.conversion.direction = direction;
    options.conversion.tabWidth = static_cast<std::uint8_t>(width);
    options.fromWidth = static_cast<std::uint8_t>(from);
    return options;
}

// Runs the text whole and in several chunkings, expects every chunking to give the same bytes and
// returns the whole run, so each test that goes through here also checks that chunking changes
// nothing.
std::string Indent(const TextOptions& options, const std::string& text) {
    return RunPipelineInEveryChunking(options, text);
}

// Each case is traced: at width 4, "....Tx" has four spaces reaching the stop at column 4 and a
// tab reaching 8, which gives "TTx"; with from 8 to width 2, ".....x" is five columns, two stops
// of 2 and one space of remainder, which gives "TT.x".
TEST(IndentConverter, WorkedExamples) {
    const struct {
        const char* name;
        TextOptions options;
        const char* source;
        const char* expected;
    } cases[] = {
        {"tab to spaces", Leading(TabsToSpaces, 4), "Tx\n", "....x\n"},
        {"a space before a tab still reaches the stop", Leading(TabsToSpaces, 4), ".Tx", "....x"},
        {"five spaces and a tab reach column 8", Leading(TabsToSpaces, 4), ".....Tx", "........x"},
        {"tabs inside the line stay", Leading(TabsToSpaces, 4), "Ta.Tb..Tc\n", "....a.Tb..Tc\n"},
        {"mixed indentation keeps its look", Leading(SpacesToTabs, 4), "T....Tx", "TTTx"},
        {"a tab after four spaces at width 4", Leading(SpacesToTabs, 4), "....Tx", "TTx"},
        {"spaces then a remainder", Leading(SpacesToTabs, 4), "......x\n", "T..x\n"},
        {"window rules would move this x", Leading(SpacesToTabs, 4), "T....x", "TTx"},
        {"spaces inside the line stay", Leading(SpacesToTabs, 4), "........a........b",
         "TTa........b"},
        {"width 1: every space is a tab", Leading(SpacesToTabs, 1), "...x", "TTTx"},
        {"width 32", Leading(TabsToSpaces, 32), "Tx", "................................x"},
        {"blank line converted", Leading(SpacesToTabs, 2), "....\n..T\n", "TT\nTT\n"},
        {"blank text end converted", Leading(TabsToSpaces, 2), "x\nT", "x\n.."},
        {"after a lone CR and after CR LF", Leading(TabsToSpaces, 2), "Ta\rTb\r\nTc\n",
         "..a\r..b\r\n..c\n"},
        {"from width 2 to 4: six spaces become twelve", Leading(TabsToSpaces, 4, 2), "......x",
         "............x"},
        {"from width 2, a remainder stays", Leading(TabsToSpaces, 4, 2), ".....x", ".........x"},
        {"from width 4 to 2 in tabs, the remainder keeps its columns", Leading(SpacesToTabs, 2, 4),
         "........x\n..y", "TTx\nTy"},
        {"from width 8 to 4, tab for tab", Leading(SpacesToTabs, 4, 8), "TT...x", "TT...x"},
        {"from width 8 to 2, remainder of whole stops", Leading(SpacesToTabs, 2, 8), ".....x",
         "TT.x"},
        {"empty text", Leading(SpacesToTabs, 4), "", ""},
    };
    // The reference is compared with the engine's bytes rather than with the expected notation, so
    // a wrong example and a disagreement between engine and reference show up as separate
    // failures.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = FromNotation(c.source);
        const std::string got = Indent(c.options, source);
        EXPECT_EQ(ToNotation(got), c.expected);
        // The stored direction is cast back to ConversionDirection because ReferenceIndent takes
        // the enumeration.
        const auto& o = c.options;
        EXPECT_EQ(
            ToNotation(ReferenceIndent(static_cast<ConversionDirection>(o.conversion.direction),
                                       o.conversion.tabWidth, o.fromWidth, source)),
            ToNotation(got));
    }
}

// The window's one-byte counter wraps after 255 columns; an editor's columns do not.
TEST(IndentConverter, ColumnsDoNotWrap) {
    // At width 3, 90 tabs reach column 270, past what one byte holds; 271 spaces are 90 whole
    // stops and one space of remainder, hence the 90 tabs and one space.
    const std::string tabs(90, '\t');
    EXPECT_EQ(Indent(Leading(TabsToSpaces, 3), tabs + "x"), std::string(270, ' ') + "x");
    EXPECT_EQ(Indent(Leading(SpacesToTabs, 3), std::string(271, ' ') + "x"), tabs + " x");
}

// Random source-like text: blanks of both kinds at the start, inside and at the end of lines,
// every line end, long indentation.
std::string MixedText(std::mt19937& random, std::size_t lines) {
    // The pieces carry all three line-end forms, so lines inside the text also end in CR or CR LF,
    // not only in the LF appended below.
    const char* pieces[] = {" ", "\t", "  ", "    ", "x", "ab", "\t\t", "\n", "\r\n", "\r", "=;"};
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        // Between 0 and 11 blanks of indentation, each a space two times in three and a tab
        // otherwise.
        const std::size_t indent = random() % 12;
        for (std::size_t i = 0; i < indent; ++i)
            text += random() % 3 ? ' ' : '\t';
        const std::size_t count = random() % 8;
        for (std::size_t i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        // Every generated line ends in LF, so the text never ends inside a line.
        text += "\n";
    }
    return text;
}

// The fixed seed makes a failing width reproduce, and each width draws a new text of 300 lines.
TEST(IndentConverter, KeepsEveryLinesLookAndIsIdempotentAtEveryWidth) {
    std::mt19937 random(11);
    for (unsigned width = 1; width <= 32; ++width) {
        const std::string text = MixedText(random, 300);
        for (const auto direction : {TabsToSpaces, SpacesToTabs}) {
            SCOPED_TRACE(std::to_string(width) + (direction == TabsToSpaces ? " spaces" : " tabs"));
            const TextOptions options = Leading(direction, width);
            const std::string once = Indent(options, text);
            // Both texts are measured at the same width, so the first non-blank byte of every line
            // must stay in its column.
            EXPECT_EQ(FirstNonBlankColumns(once, width), FirstNonBlankColumns(text, width));
            // A second run over converted text must leave it unchanged.
            EXPECT_EQ(Indent(options, once), once);
            EXPECT_EQ(once, ReferenceIndent(direction, width, 0, text));
        }
        // With a from width the columns move on purpose, so these runs are checked only against
        // the reference, and only when compressing.
        for (unsigned from : {1u, 2u, 3u, 8u, 32u}) {
            const TextOptions options = Leading(SpacesToTabs, width, from);
            EXPECT_EQ(Indent(options, text), ReferenceIndent(SpacesToTabs, width, from, text));
        }
    }
}

// Mostly indentations that a conversion at the same width keeps as they are (a few spaces, tabs
// then fewer spaces than a stop), now and then one it changes, and lines of every length, so that
// kept and changed indentations start at every place of a 32-byte block and cross block ends.
std::string MostlyKeptText(std::mt19937& random, unsigned width, std::size_t lines) {
    // The width - 1 spaces stay short of a stop; at width 1 they are empty, and 40 tabs make an
    // indentation longer than one 32-byte block.
    const std::string kept[] = {"",
                                "\t",
                                "\t\t",
                                " ",
                                std::string(width - 1, ' '),
                                "\t" + std::string(width - 1, ' '),
                                std::string(40, '\t')};
    // These need a change in at least one direction: a full stop of spaces, a space before a tab,
    // or 45 spaces, which is longer than a block.
    const std::string changed[] = {"\t", std::string(width, ' '), " \t",
                                   "\t" + std::string(width, ' '), std::string(45, ' ')};
    const char* ends[] = {"\n", "\r\n", "\r"};
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        // Seven lines in eight take a kept indentation.
        text += random() % 8 ? kept[random() % std::size(kept)]
                             : changed[random() % std::size(changed)];
        // Line bodies run from 0 to 69 bytes, half x and a quarter each space and tab, so the
        // indentations that follow start at varied offsets.
        const std::size_t length = random() % 70;
        for (std::size_t i = 0; i < length; ++i)
            text += "xx \t"[random() % 4];
        text += ends[random() % std::size(ends)];
    }
    return text;
}

// The widths include 1, the odd 13 and the largest, 32.
TEST(IndentConverter, KeptAndChangedIndentationsAtEveryPlaceOfABlock) {
    std::mt19937 random(29);
    for (const unsigned width : {1u, 2u, 3u, 4u, 8u, 13u, 32u}) {
        const std::string text = MostlyKeptText(random, width, 400);
        for (const auto direction : {TabsToSpaces, SpacesToTabs}) {
            SCOPED_TRACE(std::to_string(width) + (direction == TabsToSpaces ? " spaces" : " tabs"));
            EXPECT_EQ(Indent(Leading(direction, width), text),
                      ReferenceIndent(direction, width, 0, text));
        }
    }
}

}  // namespace
