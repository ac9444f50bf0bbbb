// The cases at the edges of the rules: the one-byte counter's wrap, truncation near column 255,
// line ends, bytes without a meaning of their own, a zero byte inside, runs of spaces at the very
// end and at the very start, the empty text. Each case runs through the engine, the reference and
// the stream fed one byte at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/ConvertText.h"
#include "engine/StreamConverter.h"
#include "reference/ReferenceConverter.h"
#include "support/EngineHarness.h"

using engine::ConversionOptions;

namespace {

using namespace std::string_literals;

struct EdgeCase {
    const char* name;
    ConversionOptions options;
    std::string source;    // T and . stand for tab and space
    std::string expected;  // the same notation
};

std::vector<EdgeCase> EdgeCases() {
    const std::string l252 = Letters(252), l253 = Letters(253), l254 = Letters(254),
                      l255 = Letters(255), l256 = Letters(256), l257 = Letters(257),
                      l250 = Letters(250);
    return {
        // The counter wraps from 255 to 0, and 0 ends a cell for every width.
        {"width 8, 254 letters then a tab", Expanding(8), l254 + "T", l254 + ".."},
        {"width 8, 255 letters then a tab", Expanding(8), l255 + "T", l255 + "."},
        {"width 8, 256 letters then a tab", Expanding(8), l256 + "T", l256 + "........"},
        {"width 8, 257 letters then a tab", Expanding(8), l257 + "T", l257 + "......."},
        {"width 3, 254 letters then a tab", Expanding(3), l254 + "T", l254 + "."},
        {"width 3, 255 letters then a tab", Expanding(3), l255 + "T", l255 + "."},
        {"width 3, 256 letters then a tab", Expanding(3), l256 + "T", l256 + "..."},
        {"width 3, 257 letters then a tab", Expanding(3), l257 + "T", l257 + ".."},
        {"width 7, tab in column 253", Expanding(7), l252 + "T", l252 + "...."},
        {"width 8, spaces across the wrap become a tab at column 256", Compressing(8),
         l250 + "..........x", l250 + "T....x"},
        {"width 8 truncating, spaces across the wrap", Compressing(8, true), l250 + "..........x",
         l250 + "Tx"},
        {"width 3, stops at 255 and again at 256", Compressing(3), l252 + "......x",
         l252 + "T...x"},
        {"width 3 truncating, stops at 255 and again at 256", Compressing(3, true),
         l252 + "......x", l252 + "Tx"},
        // Truncation: a segment ending in column 255 leaves the counter at 0 and is dropped.
        {"truncating, 254 letters, a space and a letter", Compressing(8, true), l254 + ".x",
         l254 + "x"},
        {"truncating, 253 letters, a space and a letter", Compressing(8, true), l253 + ".x",
         l253 + ".x"},
        {"not truncating, 254 letters, a space and a letter", Compressing(8), l254 + ".x",
         l254 + ".x"},
        {"truncating, three spaces ending in column 255", Compressing(8, true), l252 + "...x",
         l252 + "x"},
        {"not truncating, three spaces ending in column 255", Compressing(8), l252 + "...x",
         l252 + "...x"},
        // Line ends: CR, LF and CR LF each begin the next character in column 1.
        {"lone CR", Expanding(4), "ab\rTx", "ab\r....x"},
        {"lone LF", Expanding(4), "ab\nTx", "ab\n....x"},
        {"CR LF", Expanding(4), "ab\r\nTx", "ab\r\n....x"},
        {"lone CR compressing", Compressing(4), "ab\r....x", "ab\rTx"},
        {"CR LF compressing", Compressing(4), "a..\r\n....x..", "a..\r\nTx.."},
        // Bytes without a meaning of their own take one column and pass unchanged.
        {"form feed and high bytes expanding", Expanding(4), "\f\x80\xffTx", "\f\x80\xff.x"},
        {"form feed and high bytes compressing", Compressing(4), "\f\x80..x\xc3\xa9.....y",
         "\f\x80Tx\xc3\xa9.Ty"},
        {"other control bytes", Expanding(4), "\x01\x0b\x0cTx", "\x01\x0b\x0c.x"},
        // A zero byte ends the text.
        {"zero byte inside expanding", Expanding(4), "aTb\0Tc"s, "a...b"},
        {"zero byte inside compressing", Compressing(4), "a...\0....c"s, "aT"},
        {"zero byte first", Expanding(4), "\0Tx"s, ""},
        // A run of spaces at the very end, in all four modes.
        {"end run expanding", Expanding(8), "x...", "x..."},
        {"end run expanding with strip", Expanding(4, true), "x....", "x."},
        {"end run compressing, no tab", Compressing(8), "x..", "x.."},
        {"end run compressing, lone space then a tab", Compressing(4), "abc.....", "abc.T"},
        {"end run compressing truncating", Compressing(4, true), "abc.....", "abc.T"},
        {"end run compressing truncating, after a tab", Compressing(8, true), "xT...", "xT"},
        {"end run compressing truncating, no tab", Compressing(8, true), "x..", "x."},
        // A run at the very start with truncation: as at the start of any later line.
        {"leading run, truncating, no tab", Compressing(8, true), "..x", ".x"},
        {"same run after a line end", Compressing(8, true), "y\n..x", "y\n.x"},
        {"text of spaces only, truncating", Compressing(8, true), "....", "."},
        {"leading run making a tab, truncating", Compressing(4, true), "....x", "Tx"},
        {"leading tab expanding", Expanding(5), "Tx", ".....x"},
        // The empty text.
        {"empty, expanding", Expanding(8), "", ""},
        {"empty, expanding with strip", Expanding(8, true), "", ""},
        {"empty, compressing", Compressing(8), "", ""},
        {"empty, compressing truncating", Compressing(8, true), "", ""},
    };
}

using EdgeCasesOnEachPath = OnEachEnginePath;

TEST_P(EdgeCasesOnEachPath, EngineReferenceAndStreamAgreeWithEachCase) {
    for (const EdgeCase& edge : EdgeCases()) {
        const std::string source = FromNotation(edge.source);
        EXPECT_EQ(ToNotation(RunEngine(edge.options, source).text), edge.expected) << edge.name;
        EXPECT_EQ(ToNotation(ReferenceConvert(edge.options, source)), edge.expected) << edge.name;
        // The stream has no end at a zero byte; compare it only where there is none.
        if (source.find('\0') == std::string::npos) {
            EXPECT_EQ(ToNotation(RunStream(edge.options, source, {1})), edge.expected) << edge.name;
        }
    }
}

VYN_ON_EACH_ENGINE_PATH(EdgeCasesOnEachPath);

TEST(EdgeCases, ColumnCounterIsLeftAsThePassEnds) {
    struct {
        ConversionOptions options;
        std::string source;
        int column;
    } const cases[] = {
        {Expanding(8), "", 1},
        {Expanding(8), "abc", 4},
        {Expanding(8), "\t", 9},
        {Expanding(8), "ab\r", 1},
        {Expanding(8), Letters(255), 0},
        {Expanding(8), Letters(256), 1},
        {Expanding(8, true), "a      ", 3},
        {Compressing(4), "a      ", 8},     // every space of the source counts
        {Compressing(4, true), "\t\t", 3},  // a copied tab counts one column
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunEngine(c.options, c.source).column, c.column) << ToNotation(c.source);
        EXPECT_EQ(ReferenceConvertWithColumn(c.options, c.source).column, c.column)
            << ToNotation(c.source);
    }
}

TEST(EdgeCases, SizeBoundHoldsForATextOfTabsOnly) {
    const std::string tabs(1000, '\t');
    std::vector<unsigned char> source(tabs.begin(), tabs.end());
    source.push_back(0);
    EXPECT_EQ(ConvertedSizeBound(Expanding(8), source.data(), source.size()), 8001u);
    // Every tab starts a cell, so the text grows to the full bound minus the terminator.
    EXPECT_EQ(RunEngine(Expanding(8), tabs).text, std::string(8000, ' '));
    EXPECT_EQ(ConvertedSizeBound(Compressing(8), source.data(), source.size()), 1001u);
}

TEST(EdgeCases, SizeBoundCountsOnlyUpToTheZeroOrTheGivenLength) {
    const unsigned char text[] = "\t\t\0\t\t";
    EXPECT_EQ(ConvertedSizeBound(Expanding(4), text, sizeof text), 2u + 2 * 3 + 1);
    EXPECT_EQ(ConvertedSizeBound(Expanding(4), text, 1), 1u + 3 + 1);
    EXPECT_EQ(ConvertedSizeBound(Expanding(4), text, 0), 1u);
}

TEST(EdgeCases, CompressingNeverLengthensTheText) {
    std::mt19937 random(3);
    const char alphabet[] = {' ', ' ', ' ', '\t', 'a', '\n'};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const std::size_t length = random() % 700;
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[random() % sizeof alphabet];
        }
        for (unsigned width = 2; width <= 8; ++width) {
            for (bool truncate : {false, true}) {
                EXPECT_LE(RunEngine(Compressing(width, truncate), text).text.size(), text.size());
            }
        }
    }
}

TEST(EdgeCases, StreamTreatsAZeroByteAsAnOrdinaryByte) {
    // The zero takes one column, so the tab after it starts in column 3.
    const std::string source = "a\0\tb"s;
    EXPECT_EQ(RunStream(Expanding(4), source, {1}), "a\0  b"s);
    EXPECT_EQ(RunStream(Expanding(4), source, {100}), "a\0  b"s);
    EXPECT_EQ(RunStream(Compressing(4), "\0   x"s, {2}), "\0\tx"s);
    EXPECT_EQ(RunEngine(Expanding(4), source).text, "a");
}

TEST(EdgeCases, StreamCarriesASegmentAcrossChunkEnds) {
    // Truncation looks back at a tab written by an earlier chunk.
    EXPECT_EQ(RunStream(Compressing(8, true), "x\t   y", {2}), "x\ty");
    // A segment split over three chunks still becomes a tab at the end of the cell.
    EXPECT_EQ(RunStream(Compressing(4), "a   x", {2, 1, 2}), "a\tx");
    // A stripped run that continues in the next chunk stays one space.
    EXPECT_EQ(RunStream(Expanding(8, true), "a      b", {2, 3, 3}), "a b");
    // A segment still open when the text ends is flushed by Finish.
    EXPECT_EQ(RunStream(Compressing(8), "x  ", {3}), "x  ");
}

}  // namespace
