// The shared helpers of the engine's tests. RunEngine owns the output buffer so that every test
// also checks the engine's promises about it: nothing past the bound, zeros after the text.
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include "engine/ConvertText.h"
#include "engine/StreamConverter.h"
#include "engine/TextPipeline.h"

using engine::ConversionOptions;
using engine::ConvertText;
using engine::EngineInstructions;
using engine::kWideEngineInstructions;
using engine::SpacesToTabs;
using engine::StreamConverter;
using engine::TabsToSpaces;
using engine::TextOptions;
using engine::TextPipeline;

// strip becomes 1 or 0 in stripExcessSpacing; the width is narrowed to one byte.
ConversionOptions Expanding(unsigned width, bool strip) {
    ConversionOptions options;
    options.direction = TabsToSpaces;
    options.tabWidth = static_cast<std::uint8_t>(width);
    options.stripExcessSpacing = strip ? 1 : 0;
    return options;
}

// truncate becomes 1 or 0 in truncateTrailingSpaces, narrowed like Expanding's width.
ConversionOptions Compressing(unsigned width, bool truncate) {
    ConversionOptions options;
    options.direction = SpacesToTabs;
    options.tabWidth = static_cast<std::uint8_t>(width);
    options.truncateTrailingSpaces = truncate ? 1 : 0;
    return options;
}

// T becomes a tab and a dot becomes a space, and every other byte stays, so "aTx" is "a\tx"; a
// literal T or dot can't be written in this notation.
std::string FromNotation(std::string_view notation) {
    std::string text;
    for (char c : notation) {
        text += c == 'T' ? '\t' : c == '.' ? ' ' : c;
    }
    return text;
}

// Maps the other way, so ToNotation(FromNotation(s)) is s for any s.
std::string ToNotation(std::string_view text) {
    std::string notation;
    for (char c : text) {
        notation += c == '\t' ? 'T' : c == ' ' ? '.' : c;
    }
    return notation;
}

// ConvertText takes the input with no length, so a zero byte is appended and counted in the bound;
// bytes past the bound get 0xA5, and those below it start at zero.
EngineRun RunEngine(const ConversionOptions& options, std::string_view source) {
    std::vector<unsigned char> input(source.begin(), source.end());
    input.push_back(0);
    const std::uint64_t bound = ConvertedSizeBound(options, input.data(), input.size());
    constexpr std::size_t kGuard = 64;
    std::vector<unsigned char> output(bound + kGuard, 0);
    for (std::size_t i = bound; i < output.size(); ++i) {
        output[i] = 0xA5;
    }
    EngineRun run;
    // ConvertText fills run.column through its reference argument.
    const std::size_t written = ConvertText(options, input.data(), output.data(), run.column);
    // Written must stay under the bound so that at least one zero byte ends the text.
    EXPECT_LT(written, bound) << "no room left for the terminator";
    // The check stops at the first nonzero byte, so a stray write is reported once rather than
    // once per byte.
    for (std::size_t i = written; i < bound; ++i) {
        EXPECT_EQ(output[i], 0) << "byte " << i << " after the text is not zero";
        if (output[i] != 0) {
            break;
        }
    }
    for (std::size_t i = bound; i < output.size(); ++i) {
        EXPECT_EQ(output[i], 0xA5) << "written past the bound at " << i;
    }
    run.text.assign(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(written));
    return run;
}

// Chunk sizes are used in turn and the last one is clipped: sizes {3, 1} on six bytes feed 3, 1,
// then 2; empty source skips the loop and only Finish writes.
std::string RunStream(const ConversionOptions& options, std::string_view source,
                      const std::vector<std::size_t>& chunkSizes) {
    StreamConverter stream(options);
    std::string result;
    std::size_t at = 0;
    std::size_t next = 0;
    while (at < source.size()) {
        const std::size_t size =
            std::min(chunkSizes[next++ % chunkSizes.size()], source.size() - at);
        std::vector<unsigned char> out(stream.MaxFeedOutput(size) + 1, 0);
        const std::size_t written = stream.Feed(
            reinterpret_cast<const unsigned char*>(source.data()) + at, size, out.data());
        EXPECT_LE(written, stream.MaxFeedOutput(size));
        result.append(reinterpret_cast<const char*>(out.data()), written);
        at += size;
    }
    // MaxFinishOutput is usable as an array size here, so it is a compile-time constant.
    unsigned char tail[StreamConverter::MaxFinishOutput()];
    result.append(reinterpret_cast<const char*>(tail), stream.Finish(tail));
    return result;
}

// Like RunStream, but each Feed gets exactly MaxFeedOutput bytes with no spare byte, and the
// Finish buffer is sized at run time.
std::string RunPipeline(const TextOptions& options, std::string_view source,
                        const std::vector<std::size_t>& chunkSizes) {
    TextPipeline pipeline(options);
    std::string result;
    std::size_t at = 0;
    std::size_t next = 0;
    while (at < source.size()) {
        const std::size_t size =
            std::min(chunkSizes[next++ % chunkSizes.size()], source.size() - at);
        const std::size_t room = pipeline.MaxFeedOutput(size);
        std::vector<unsigned char> out(room);
        const std::size_t written = pipeline.Feed(
            reinterpret_cast<const unsigned char*>(source.data()) + at, size, out.data());
        EXPECT_LE(written, room);
        result.append(reinterpret_cast<const char*>(out.data()), written);
        at += size;
    }
    std::vector<unsigned char> tail(pipeline.MaxFinishOutput());
    const std::size_t written = pipeline.Finish(tail.data());
    EXPECT_LE(written, tail.size());
    result.append(reinterpret_cast<const char*>(tail.data()), written);
    return result;
}

std::string RunPipelineInEveryChunking(const TextOptions& options, std::string_view source) {
    static const std::vector<std::vector<std::size_t>> kChunkings = {{1}, {2, 3}, {7, 1, 64}};
    // A chunk one byte longer than the text feeds all of it at once.
    const std::string whole = RunPipeline(options, source, {source.size() + 1});
    for (const auto& chunks : kChunkings)
        EXPECT_EQ(RunPipeline(options, source, chunks), whole) << "chunks " << chunks.size();
    return whole;
}

// The alphabet repeats, so 28 letters end in "zab".
std::string Letters(std::size_t count) {
    std::string letters;
    for (std::size_t i = 0; i < count; ++i) {
        letters += static_cast<char>('a' + i % 26);
    }
    return letters;
}

// The current path is saved before anything else, so TearDown can restore it even when the test is
// skipped.
void OnEachEnginePath::SetUp() {
    before_ = EngineInstructions().Current();
    if (!EngineInstructions().Available(GetParam())) {
        GTEST_SKIP() << "this processor has no " << engine::EnginePathName(GetParam()) << " path";
    }
    // Use must succeed and Current must then report the path asked for, or the test stops here.
    ASSERT_TRUE(EngineInstructions().Use(GetParam()));
    ASSERT_EQ(EngineInstructions().Current(), GetParam());
}

void OnEachEnginePath::TearDown() {
    EngineInstructions().Use(before_);
}

// Names each parameter instance for the test output; any instruction set other than the two named
// is shown as Baseline.
std::string EnginePathName(const ::testing::TestParamInfo<processor::InstructionSet>& info) {
    switch (info.param) {
        case kWideEngineInstructions:
            return "Wide";
        case processor::InstructionSet::Avx2:
            return "Avx2";
        default:
            return "Baseline";
    }
}
