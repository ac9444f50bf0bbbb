// The window's conversion of a measured text on two threads, and on one when no second thread
// can be had, against ConvertText, byte for byte, for a table of texts and every option set, on
// every engine path: split where a CR LF pair meets the place the split is looked for from,
// inside runs of spaces and tabs, with no line break to split at, shorter than the split
// threshold, and up to a zero byte; the second part made known in pieces of one byte and up, so
// that its output is moved down while it is still written. The output buffer is exactly the
// room asked for, with guard bytes after it.
#include "engine/TwoCoreConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/EngineHarness.h"
#include "threads/HelperThreads.h"

using engine::ConversionOptions;
using engine::ConvertMeasured;
using engine::kSecondPartPiece;
using engine::MeasuredSizeBound;
using engine::MeasureSource;
using engine::SourceMeasure;
using engine::SplitSearchFrom;
using engine::TabsToSpaces;

namespace {

// Every option set the window can ask for.
std::vector<ConversionOptions> everyOptionSet() {
    std::vector<ConversionOptions> sets;
    for (unsigned width = 2; width <= 8; ++width) {
        for (const bool flag : {false, true}) {
            sets.push_back(Expanding(width, flag));
            sets.push_back(Compressing(width, flag));
        }
    }
    return sets;
}

struct Case {
    const char* what;
    std::string text;
    bool splits;  // with the small test threshold
};

// `head`, then `tail` followed by as many `fill` bytes as put the split's search start on the
// byte at `at`.
std::string SearchStartAt(std::size_t at, const std::string& head, std::string tail, char fill) {
    while (SplitSearchFrom(head.size() + tail.size()) < at)
        tail += fill;
    return head + tail;
}

std::vector<Case> cases() {
    const std::string half(40, 'a');
    std::string mixed;
    for (int i = 0; i < 300; ++i)
        mixed += i % 7 == 0 ? "\t  x" : i % 5 == 0 ? "    \r\n" : i % 3 == 0 ? "  \t \r" : " y  \n";
    return {
        // Forty bytes, the pair, and then as many bytes as put the search start on its CR or LF.
        {"the search start on the CR of a pair",
         SearchStartAt(40, "\t  " + std::string(37, 'a') + "\r\n", "  \tb   c", 'c'), true},
        {"the search start on the LF of a pair",
         SearchStartAt(41, "\t  " + std::string(37, 'a') + "\r\n", "  \tb   c", 'c'), true},
        {"the search start on a lone CR",
         SearchStartAt(40, "  x\t" + std::string(36, ' ') + "\r", "      \tq", 'q'), true},
        {"spaces run across the search start to a line end",
         "\t" + std::string(60, ' ') + "\n  \t  e", true},
        {"trailing spaces before the break", half + "      \n        x", true},
        {"a tab as the last byte of the first part", std::string(45, '.') + "\t\n\t\t.", true},
        {"no line break after the search start", "x\n" + half + "\t   " + half, false},
        {"no line break at all", half + "\t    \t" + half, false},
        {"the only break is the last byte", half + "  \t" + half + "\n", false},
        {"many lines of every kind", mixed, true},
        {"a zero byte ends the text before its breaks",
         half + "  \t" + std::string(1, '\0') + "\n  \n  \n" + half, false},
    };
}

// ConvertMeasured into a buffer of exactly MeasuredSizeBound bytes filled with a pattern, and a
// guard after it.
struct HalvesRun {
    std::string text;
    std::uint8_t column = 0;
    bool guardKept = false;
    bool terminated = false;
};
HalvesRun runMeasured(const ConversionOptions& options, const std::string& source,
                      const SourceMeasure& measure, std::uint64_t piece) {
    constexpr std::size_t kGuard = 64;
    const std::uint64_t bound = MeasuredSizeBound(options, measure);
    std::vector<unsigned char> buffer(bound + kGuard, 0xA5);
    HalvesRun run;
    const std::size_t length =
        ConvertMeasured(options, reinterpret_cast<const unsigned char*>(source.c_str()), measure,
                        buffer.data(), run.column, piece);
    run.text.assign(reinterpret_cast<const char*>(buffer.data()), length);
    run.terminated = length < bound && buffer[length] == 0;
    run.guardKept = true;
    for (std::size_t at = bound; at < buffer.size(); ++at)
        run.guardKept = run.guardKept && buffer[at] == 0xA5;
    return run;
}

using TwoCoreConversionOnEachPath = OnEachEnginePath;

TEST_P(TwoCoreConversionOnEachPath, GivesConvertTextsBytesForEveryTextAndOptionSet) {
    constexpr std::uint64_t kSmallThreshold = 16;
    for (const Case& c : cases()) {
        const auto* text = reinterpret_cast<const unsigned char*>(c.text.c_str());
        const SourceMeasure measure = MeasureSource(text, c.text.size(), kSmallThreshold);
        EXPECT_EQ(measure.splitAt != 0, c.splits) << c.what;
        if (measure.splitAt != 0) {
            const char before = c.text[measure.splitAt - 1];
            EXPECT_TRUE(before == '\r' || before == '\n') << c.what;
            EXPECT_GT(measure.splitAt, SplitSearchFrom(measure.length)) << c.what;
            EXPECT_NE(c.text.substr(measure.splitAt - 1, 2), "\r\n") << c.what << ": pair split";
        }
        for (const ConversionOptions& options : everyOptionSet()) {
            const std::string where =
                std::string(c.what) + ", " +
                (options.direction == TabsToSpaces ? "expanding" : "compressing") + " width " +
                std::to_string(options.tabWidth) + ", flags " +
                std::to_string(options.stripExcessSpacing) +
                std::to_string(options.truncateTrailingSpaces);
            const EngineRun whole = RunEngine(options, c.text);
            // With no second thread to be had the parts are converted one after the other.
            for (const bool refused : {false, true}) {
                for (const std::uint64_t piece :
                     {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{64}, kSecondPartPiece}) {
                    std::optional<helperthreads::LimitStarts> noThread;
                    if (refused)
                        noThread.emplace(0);
                    const std::string how = where + (refused ? ", no second thread" : "") +
                                            ", pieces of " + std::to_string(piece);
                    const HalvesRun halves = runMeasured(options, c.text, measure, piece);
                    EXPECT_EQ(ToNotation(halves.text), ToNotation(whole.text)) << how;
                    EXPECT_EQ(halves.column, whole.column) << how;
                    EXPECT_TRUE(halves.terminated) << how;
                    EXPECT_TRUE(halves.guardKept) << how;
                }
            }
        }
    }
}

VYN_ON_EACH_ENGINE_PATH(TwoCoreConversionOnEachPath);

// The measure itself: the length stops at the first zero byte, tabs are counted on both sides
// of the split, and a text below the threshold is never split.
TEST(TwoCoreConversion, MeasuresLengthTabsAndASplitAfterALineBreak) {
    const std::string text = std::string("\ta\t\n") + "bb\t\r\n" + "\t\tc" + '\0' + "\t\t";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());

    const SourceMeasure split = MeasureSource(bytes, text.size(), 1);
    EXPECT_EQ(split.length, 12u);
    EXPECT_EQ(split.tabs, 5u);
    EXPECT_EQ(split.splitAt, 9u) << "after the LF of the CR LF pair, not between them";
    EXPECT_EQ(split.tabsBeforeSplit, 3u);

    const SourceMeasure whole = MeasureSource(bytes, text.size());
    EXPECT_EQ(whole.length, 12u);
    EXPECT_EQ(whole.tabs, 5u);
    EXPECT_EQ(whole.splitAt, 0u) << "a short text was split";

    const SourceMeasure capped = MeasureSource(bytes, 4, 1);
    EXPECT_EQ(capped.length, 4u);
    EXPECT_EQ(capped.tabs, 2u);
    EXPECT_EQ(capped.splitAt, 0u) << "split after the last byte";
}

}  // namespace
