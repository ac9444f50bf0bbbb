// The fast engine and the stream against the reference on many generated texts: long enough to
// use the block paths, built from the bytes that matter (spaces, tabs, line ends) with long lines
// that cross the counter's wrap, in every direction, width and option; and on texts that put runs
// of spaces and tabs at every place of the 32-byte blocks and of the wide path's 64-byte blocks,
// several of them inside one block.
// Each test runs on every path of the engine that the processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "reference/ReferenceConverter.h"
#include "support/EngineHarness.h"

using engine::ConversionOptions;

namespace {

using AgreesWithReference = OnEachEnginePath;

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

TEST_P(AgreesWithReference, EngineOnGeneratedTexts) {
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
TEST_P(AgreesWithReference, LinesAcrossTheCounterWrap) {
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

TEST_P(AgreesWithReference, StreamInManyChunkingsEqualsOnePass) {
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

// Gaps of spaces and tabs at every place of two 64-byte blocks and across their ends, each after
// a line of 0 to 130 letters, and again right after a line end: the wide path converts 57 to 63
// bytes of each block and only looks at the rest, so segments that cross that edge, the block's
// end and the stretch's end all occur.
TEST_P(AgreesWithReference, GapsAtEveryPlaceOfTheWideBlocks) {
    const char* const gaps[] = {
        " ",   "  ",   "   ",  "       ", "        ", "         ", "                 ",
        "\t ", "\t  ", " \t ", "\t\t   ", "  \t",     "\t       ", "\r\n   "};
    for (const char* gap : gaps) {
        std::string text;
        for (std::size_t shift = 0; shift <= 130; ++shift) {
            text += Letters(shift) + gap + "x" + gap + "\n" + gap + "y\n";
        }
        for (const ConversionOptions& options : AllOptions()) {
            const std::string expected = ReferenceConvert(options, text);
            ASSERT_EQ(ToNotation(RunEngine(options, text).text), ToNotation(expected))
                << "gap '" << ToNotation(gap) << "' width " << int(options.tabWidth)
                << " direction " << int(options.direction);
            for (std::size_t chunk : {57, 63, 64, 65, 129}) {
                ASSERT_EQ(ToNotation(RunStream(options, text, {chunk})), ToNotation(expected))
                    << "chunks of " << chunk << ", gap '" << ToNotation(gap) << "' width "
                    << int(options.tabWidth) << " direction " << int(options.direction);
            }
        }
    }
}

// Gaps that reach columns 248 to 258, shifted by a short line before them through every place of
// a 64-byte block: the counter's wrap inside a block, where truncation drops a space that ends
// in column 255.
TEST_P(AgreesWithReference, GapsAcrossTheCounterWrapInWideBlocks) {
    for (const char* gap : {" ", "  ", "   ", "\t ", "\t  ", "         ", "                "}) {
        std::string text;
        for (std::size_t column = 248; column <= 258; ++column) {
            for (std::size_t shift = 0; shift < 64; ++shift) {
                text += Letters(shift) + "\n" + Letters(column - 1) + gap + "x\n";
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

// Runs at every place of the 32-byte blocks of the baseline and AVX2 loops, in their 16-byte
// halves and across both ends, behind line ends of each form: runs that a block's end cuts,
// tabs that make more than a block of spaces, tabs that start at a stop, and line ends inside
// the block before a run, after which the counter starts again.
TEST_P(AgreesWithReference, RunsAtEveryPlaceOfThe32ByteBlocks) {
    const struct {
        const char* gap;
        const char* lineEnd;
    } cases[] = {
        {"  ", "\n"},
        {"                ", "\n"},                   // 16: a whole half
        {"                                 ", "\n"},  // 33: past a whole block
        {"\t", "\r"},
        {"\t\t\t\t\t", "\n"},  // 20 to 40 spaces: more than a block at width 8
        {" \t  ", "\r\n"},
        {"\r  \t", "\n"},
        {"x\n   \ty", "\r"},
    };
    for (const auto& c : cases) {
        std::string text;
        for (std::size_t shift = 0; shift <= 70; ++shift) {
            // At every place behind a line start, and behind a multiple of eight letters (a stop
            // at widths 2, 4 and 8).
            text += Letters(shift) + c.gap + "x" + c.lineEnd + Letters(shift % 8 * 8) + c.gap +
                    c.gap + "y" + c.lineEnd;
        }
        for (const ConversionOptions& options : AllOptions()) {
            ASSERT_EQ(ToNotation(RunEngine(options, text).text),
                      ToNotation(ReferenceConvert(options, text)))
                << "gap '" << ToNotation(c.gap) << "' line end '" << ToNotation(c.lineEnd)
                << "' width " << int(options.tabWidth) << " direction " << int(options.direction);
        }
    }
}

// Several runs of spaces and tabs inside one 32-byte block, between line ends of each form: the
// loop takes up the block path again right after each run, so runs right after runs, runs that
// end one byte before the block's end or at it, and tabs that make more than a block of spaces
// after other runs all occur. Each pattern follows every length of line, in the first line and
// near the counter's wrap, and the text is cut at every place of its last two blocks.
TEST_P(AgreesWithReference, SeveralRunsInOneBlock) {
    const char* const patterns[] = {
        "a  b\tc   d\t\te  f\n",         " \t  \t   \t\r\n  x  \r", "ab  \r  cd\t \t  e\rf   g \n",
        "\t  \t\t  \t\t\t\t\t\t\t  x\n", "  o  o   o    o\r\n",
    };
    for (const char* pattern : patterns) {
        std::string body;
        for (std::size_t shift = 0; shift < 40; ++shift) {
            body += Letters(shift) + pattern + pattern;
        }
        for (std::size_t column = 216; column <= 256; column += 5) {
            body += "\n" + Letters(column) + pattern + pattern;
        }
        for (std::size_t cut = 0; cut <= 64; ++cut) {
            const std::string text = body.substr(0, body.size() - cut);
            for (const ConversionOptions& options : AllOptions()) {
                ASSERT_EQ(ToNotation(RunEngine(options, text).text),
                          ToNotation(ReferenceConvert(options, text)))
                    << "pattern '" << ToNotation(pattern) << "' cut " << cut << " width "
                    << int(options.tabWidth) << " direction " << int(options.direction);
            }
        }
    }
}

// Runs of spaces that cross the end of the stretches that the whole-text conversion hands the
// core (it finds the text's end 64 KiB at a time), starting on either side of it.
TEST_P(AgreesWithReference, RunsAcrossTheWholeTextsInnerStretchEnds) {
    const std::string line = Letters(40) + "  " + Letters(10) + "\t" + Letters(5) + "\n";
    std::string body;
    while (body.size() < 65536 - 80) {
        body += line;
    }
    for (std::size_t pad = 0; pad < 80; pad += 3) {
        const std::string text = body + Letters(pad) + std::string(37, ' ') + "x\t  y\n";
        for (const ConversionOptions& options : AllOptions()) {
            const std::string got = RunEngine(options, text).text;
            const std::string expected = ReferenceConvert(options, text);
            const std::size_t differs =
                std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                got.begin();
            ASSERT_EQ(got, expected)
                << "first difference at byte " << differs << " of " << expected.size() << ", pad "
                << pad << " width " << int(options.tabWidth) << " direction "
                << int(options.direction);
        }
    }
}

VYN_ON_EACH_ENGINE_PATH(AgreesWithReference);

}  // namespace
