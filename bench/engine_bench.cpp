// The engine's speed on real source text, in all four modes at widths 4 and 8, each beside a
// memcpy of the same bytes timed in the same iterations, so that the ratio holds even on a busy
// machine. Expanding reads the tabbed corpus, compressing the spaced one (bench/make-corpus.sh).
// Usage: engine_bench <corpus-file> [benchmark options]   (<corpus-file>.tabs must exist too)
// It times the widest path of the engine that the processor has; with VYN_ENGINE_INSTRUCTIONS=avx2
// or =baseline in the environment, that narrower path. Each line names the path it timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ConvertText.h"
#include "engine/EngineInstructions.h"

using engine::ConversionOptions;
using engine::ConvertText;
using engine::EngineInstructions;
using engine::EnginePathName;
using engine::SpacesToTabs;
using engine::TabsToSpaces;

namespace {

std::vector<unsigned char> g_spaced;  // zero-terminated
std::vector<unsigned char> g_tabbed;  // zero-terminated

bool ReadText(const std::string& path, std::vector<unsigned char>& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    text.push_back(0);
    return true;
}

// Time this thread spent on a processor: the machine is shared, and other work's turns on the
// processor would otherwise count against whichever of the two happened to be running.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

enum Mode { kExpand, kExpandStrip, kCompress, kCompressTruncate };

void EngineAgainstMemcpy(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    ConversionOptions options;
    options.tabWidth = static_cast<std::uint8_t>(state.range(1));
    options.direction =
        mode == kCompress || mode == kCompressTruncate ? SpacesToTabs : TabsToSpaces;
    options.stripExcessSpacing = mode == kExpandStrip;
    options.truncateTrailingSpaces = mode == kCompressTruncate;
    const std::vector<unsigned char>& source =
        options.direction == TabsToSpaces ? g_tabbed : g_spaced;
    const std::size_t length = source.size() - 1;

    std::vector<unsigned char> output(ConvertedSizeBound(options, source.data(), source.size()), 0);
    std::vector<unsigned char> copy(length, 0);
    std::uint8_t column = 0;
    std::size_t written = ConvertText(options, source.data(), output.data(), column);  // warm up

    double memcpySeconds = 0;
    double engineSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double copyStart = ThreadSeconds();
        std::memcpy(copy.data(), source.data(), length);
        benchmark::ClobberMemory();
        memcpySeconds += ThreadSeconds() - copyStart;
        state.ResumeTiming();

        const double engineStart = ThreadSeconds();
        written = ConvertText(options, source.data(), output.data(), column);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
        engineSeconds += ThreadSeconds() - engineStart;
    }
    const double bytes = static_cast<double>(length) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["engine_GBps"] = bytes / engineSeconds / 1e9;
    state.counters["memcpy_GBps"] = bytes / memcpySeconds / 1e9;
    state.counters["of_memcpy"] = memcpySeconds / engineSeconds;  // 0.30 = 30 % of memcpy's rate
    state.SetLabel(std::to_string(written) + " bytes out, " +
                   EnginePathName(EngineInstructions().Current()) + " path");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2 || !ReadText(argv[1], g_spaced) ||
        !ReadText(std::string(argv[1]) + ".tabs", g_tabbed)) {
        std::fprintf(stderr,
                     "usage: engine_bench <corpus-file> [benchmark options]\n"
                     "  <corpus-file> and <corpus-file>.tabs come from bench/make-corpus.sh\n");
        return 2;
    }
    const char* names[] = {"Expand", "ExpandStrip", "Compress", "CompressTruncate"};
    for (int mode = kExpand; mode <= kCompressTruncate; ++mode) {
        for (int width : {4, 8}) {
            benchmark::RegisterBenchmark(names[mode], EngineAgainstMemcpy)
                ->Args({mode, width})
                ->ArgNames({"mode", "width"})
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
