// Small helpers shared by the engine's tests: readable options, the T-and-dot notation of the
// example tables, and runs of the engine, the stream and the reference on a std::string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ConversionOptions.h"
#include "engine/EngineInstructions.h"
#include "engine/TextOptions.h"

engine::ConversionOptions Expanding(unsigned width, bool strip = false);
engine::ConversionOptions Compressing(unsigned width, bool truncate = false);

// "T" is a tab and "." a space; every other character stands for itself.
std::string FromNotation(std::string_view notation);
std::string ToNotation(std::string_view text);

struct EngineRun {
    std::string text;
    std::uint8_t column = 0;
};

// ConvertText over a zero-filled buffer of exactly ConvertedSizeBound bytes, with guard bytes
// after it; checks that the bytes after the text stay zero and the guard is untouched.
EngineRun RunEngine(const engine::ConversionOptions& options, std::string_view source);

// StreamConverter fed in chunks of the given sizes, cycled, then finished.
std::string RunStream(const engine::ConversionOptions& options, std::string_view source,
                      const std::vector<std::size_t>& chunkSizes);

// TextPipeline fed in chunks of the given sizes, cycled, into buffers of exactly the room it
// asks for, then finished.
std::string RunPipeline(const engine::TextOptions& options, std::string_view source,
                        const std::vector<std::size_t>& chunkSizes);

// RunPipeline in one feed, and checked to give the same bytes in chunks of 1, of 2 and 3, and
// of 7, 1 and 64 bytes (which cut every line and every UTF-8 character somewhere).
std::string RunPipelineInEveryChunking(const engine::TextOptions& options, std::string_view source);

std::string Letters(std::size_t count);

// A test run once on each path of the engine (the baseline and, where the processor has them, the
// AVX2 and the wide one): converters made inside the test use the path of its parameter.
// Instantiate with VYN_ON_EACH_ENGINE_PATH(Suite).
class OnEachEnginePath : public ::testing::TestWithParam<processor::InstructionSet> {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    processor::InstructionSet before_ = processor::InstructionSet::Baseline;
};
std::string EnginePathName(const ::testing::TestParamInfo<processor::InstructionSet>& info);
#define VYN_ON_EACH_ENGINE_PATH(Suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(                                                                   \
        , Suite,                                                                                \
        ::testing::Values(processor::InstructionSet::Baseline, processor::InstructionSet::Avx2, \
                          engine::kWideEngineInstructions),                                     \
        EnginePathName)
