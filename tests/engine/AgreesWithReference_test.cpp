// The fast engine and the stream against the reference on many generated texts: long enough to
// use the block paths, built from the bytes that matter (spaces, tabs, line ends) with long lines
// that cross the counter's wrap, in every direction, width and option.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference/ReferenceConverter.h"
#include "support/EngineHarness.h"

namespace {

std::string RandomText(std::mt19937& random, std::size_t length) {
    static const char kAlphabet[] = {' ', ' ',  ' ',  ' ',  ' ',    ' ',    '\t',   '\t',   'a',
                                     'b', '\n', '\r', '\f', '\x80', '\xff', '\x01', '\x0d', 'z'};
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 1);
    std::uniform_int_distribution<int> lineBreak(0, 400);  // long lines now and then
    std::string text;
    while (text.size() < length) {
        char c = kAlphabet[pick(random)];
        if ((c == '\n' || c == '\r') && lineBreak(random) > 40) {
            c = 'q';
        }
        text += c;
    }
    return text;
}

std::vector<ConversionOptions> AllOptions() {
    std::vector<ConversionOptions> all;
    for (unsigned width = 2; width <= 8; ++width) {
        for (bool option : {false, true}) {
            all.push_back(Expanding(width, option));
            all.push_back(Compressing(width, option));
        }
    }
    return all;
}

TEST(AgreesWithReference, EngineOnGeneratedTexts) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 40; ++round) {
        const std::string text = RandomText(random, 1 + random() % 3000);
        for (const ConversionOptions& options : AllOptions()) {
            const ReferenceResult expected = ReferenceConvertWithColumn(options, text);
            const EngineRun got = RunEngine(options, text);
            ASSERT_EQ(ToNotation(got.text), ToNotation(expected.text))
                << "round " << round << " width " << int(options.tabWidth) << " direction "
                << int(options.direction);
            ASSERT_EQ(got.column, expected.column);
        }
    }
}

// Lone spaces, pairs of spaces and tabs in every column from 240 to 260, each line behind a short
// line of 0 to 31 bytes so that the engine's 32-byte blocks meet them at every offset: the
// counter's wrap must be found inside a block too.
TEST(AgreesWithReference, LinesAcrossTheCounterWrap) {
    for (const char* gap : {" ", "  ", "\t", "\t ", "   "}) {
        std::string text;
        for (std::size_t column = 240; column <= 260; ++column) {
            for (std::size_t shift = 0; shift < 32; ++shift) {
                text += Letters(shift) + "\n" + Letters(column - 1) + gap + Letters(40) + "\n";
            }
        }
        for (const ConversionOptions& options : AllOptions()) {
            ASSERT_EQ(ToNotation(RunEngine(options, text).text),
                      ToNotation(ReferenceConvert(options, text)))
                << "gap '" << ToNotation(gap) << "' width " << int(options.tabWidth)
                << " direction " << int(options.direction);
        }
    }
}

TEST(AgreesWithReference, StreamInManyChunkingsEqualsOnePass) {
    std::mt19937 random(7);
    const std::vector<std::vector<std::size_t>> chunkings = {
        {1}, {2}, {3}, {7}, {16}, {17}, {100}, {1, 31, 5, 64}, {4096}};
    for (int round = 0; round < 10; ++round) {
        const std::string text = RandomText(random, 500 + random() % 2000);
        for (const ConversionOptions& options : AllOptions()) {
            const std::string onePass = RunEngine(options, text).text;
            for (const auto& chunking : chunkings) {
                ASSERT_EQ(ToNotation(RunStream(options, text, chunking)), ToNotation(onePass))
                    << "round " << round << " first chunk " << chunking[0];
            }
        }
    }
}

}  // namespace
