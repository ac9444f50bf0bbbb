// The worked examples of both directions, each checked against the fast engine, the reference
// converter and the stream fed one byte at a time: every example is a whole line from column 1.
#include <gtest/gtest.h>

#include <string>

#include "reference/ReferenceConverter.h"
#include "support/EngineHarness.h"

using engine::ConversionOptions;

namespace {

struct Example {
    bool compress;
    unsigned width;
    bool option;  // strip when expanding, truncate when compressing
    const char* source;
    const char* output;
};

const Example kExamples[] = {
    // Tabs to spaces.
    {false, 8, false, "Tx", "........x"},
    {false, 4, false, "Tx", "....x"},
    {false, 8, false, "aTx", "a.......x"},
    {false, 4, false, "abcTx", "abc.x"},
    {false, 4, false, "abcdTx", "abcd....x"},
    {false, 3, false, "TTx", "......x"},
    {false, 4, false, "..Tx", "....x"},
    {false, 8, false, "a...b", "a...b"},
    {false, 8, true, "a...b", "a.b"},
    {false, 8, true, "....x", ".x"},
    {false, 8, true, "T...x", ".........x"},
    {false, 8, true, ".....Tx", "........x"},
    {false, 8, true, "x...", "x."},
    {false, 4, true, "a.T", "a..."},
    // Spaces to tabs.
    {true, 4, false, "....x", "Tx"},
    {true, 4, false, "........x", "TTx"},
    {true, 8, false, ".......x", ".......x"},
    {true, 4, false, "a...x", "aTx"},
    {true, 4, false, "abc.x", "abc.x"},
    {true, 4, false, "abc..x", "abc..x"},
    {true, 4, false, "abc.....x", "abc.Tx"},
    {true, 4, false, "a......x", "aT...x"},
    {true, 8, false, ".........x", "T.x"},
    {true, 8, false, "x.......", "xT"},
    {true, 8, false, "x...", "x..."},
    {true, 8, false, "T........x", "TT.x"},
    {true, 8, true, ".........x", "Tx"},
    {true, 8, true, "T..x", "Tx"},
    {true, 8, true, "a...b", "a.b"},
    {true, 8, true, "x...", "x."},
    {true, 8, true, "x.T.y", "x.Ty"},
    {true, 4, true, "abc.x", "abc.x"},
    {true, 4, true, "x.....", "xT"},
};

ConversionOptions OptionsOf(const Example& example) {
    return example.compress ? Compressing(example.width, example.option)
                            : Expanding(example.width, example.option);
}

// A line of the table, prefixed in the test's name so that a failure says which one.
std::string Describe(const Example& example) {
    return std::string(example.compress ? "compress" : "expand") + " width " +
           std::to_string(example.width) + (example.option ? " with option: " : ": ") +
           example.source;
}

TEST(Examples, EngineGivesEachExample) {
    for (const Example& example : kExamples) {
        const std::string got = RunEngine(OptionsOf(example), FromNotation(example.source)).text;
        EXPECT_EQ(ToNotation(got), example.output) << Describe(example);
    }
}

TEST(Examples, ReferenceGivesEachExample) {
    for (const Example& example : kExamples) {
        const std::string got = ReferenceConvert(OptionsOf(example), FromNotation(example.source));
        EXPECT_EQ(ToNotation(got), example.output) << Describe(example);
    }
}

TEST(Examples, StreamFedByteByByteGivesEachExample) {
    for (const Example& example : kExamples) {
        const std::string got = RunStream(OptionsOf(example), FromNotation(example.source), {1});
        EXPECT_EQ(ToNotation(got), example.output) << Describe(example);
    }
}

// The option of the other direction changes nothing.
TEST(Examples, OtherDirectionsOptionIsIgnored) {
    for (const Example& example : kExamples) {
        ConversionOptions options = OptionsOf(example);
        if (example.compress) {
            options.stripExcessSpacing = 1;
        } else {
            options.truncateTrailingSpaces = 1;
        }
        EXPECT_EQ(ToNotation(RunEngine(options, FromNotation(example.source)).text), example.output)
            << Describe(example);
        EXPECT_EQ(ToNotation(ReferenceConvert(options, FromNotation(example.source))),
                  example.output)
            << Describe(example);
    }
}

}  // namespace
