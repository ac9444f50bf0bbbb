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
