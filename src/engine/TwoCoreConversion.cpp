// Two halves on two threads: the first half is converted at the start of the output, the second
// at the place the first half cannot reach (the first half's bound plus room for its block
// stores), and moved down against the first once both are done.
#include "engine/TwoCoreConversion.h"

#include <cstring>
#include <thread>

#include "engine/ConversionCore.h"
#include "engine/ConvertText.h"
#include "threads/HelperThreads.h"

namespace engine {

namespace {

// Room kept after each half's bound: its block stores may run ahead of its text, its end of
// text writes at most kMaxFinishBytes, and the second half's is followed by the terminator.
constexpr std::uint64_t kStoreRoom =
    ConversionCore::kMaxStoreAhead + ConversionCore::kMaxFinishBytes + 8;

// Expanding, each tab may grow to `tabWidth` bytes.
std::uint64_t Growth(const ConversionOptions& options, std::uint64_t tabs) {
    return options.direction == TabsToSpaces ? tabs * (options.tabWidth - 1u) : 0;
}

unsigned char* ConvertPart(const ConversionOptions& options, const unsigned char* begin,
                           const unsigned char* end, unsigned char* out, std::uint8_t* column) {
    ConversionCore core(options);
    out = core.Convert(begin, end, out);
    out = core.Finish(out);
    if (column != nullptr)
        *column = core.Column();
    return out;
}

}  // namespace

SourceMeasure MeasureSource(const unsigned char* text, std::uint64_t maxLength,
                            std::uint64_t threshold) {
    SourceMeasure measure;
    measure.length = strnlen(reinterpret_cast<const char*>(text), maxLength);
    if (measure.length >= threshold && measure.length >= 2) {
        // The first line break from the middle on; the second half starts after it, or after
        // the LF of a CR LF pair, so that no pair is split.
        for (std::uint64_t at = measure.length / 2; at < measure.length; ++at) {
            if (text[at] != '\r' && text[at] != '\n')
                continue;
            if (text[at] == '\r' && at + 1 < measure.length && text[at + 1] == '\n')
                ++at;
            if (at + 1 < measure.length)
                measure.splitAt = at + 1;
            break;
        }
    }
    measure.tabsBeforeSplit = CountTabs(text, measure.splitAt);
    measure.tabs = measure.tabsBeforeSplit +
                   CountTabs(text + measure.splitAt, measure.length - measure.splitAt);
    return measure;
}

std::uint64_t MeasuredSizeBound(const ConversionOptions& options, const SourceMeasure& measure) {
    const std::uint64_t bound = measure.length + 1 + Growth(options, measure.tabs);
    return measure.splitAt == 0 ? bound : bound + 2 * kStoreRoom;  // after each half
}

std::size_t ConvertMeasured(const ConversionOptions& options, const unsigned char* text,
                            const SourceMeasure& measure, unsigned char* output,
                            std::uint8_t& column) {
    const unsigned char* const end = text + measure.length;
    if (measure.splitAt == 0) {
        unsigned char* const last = ConvertPart(options, text, end, output, &column);
        *last = 0;
        return static_cast<std::size_t>(last - output);
    }
    const unsigned char* const split = text + measure.splitAt;
    unsigned char* const secondPlace =
        output + measure.splitAt + Growth(options, measure.tabsBeforeSplit) + kStoreRoom;
    unsigned char* secondEnd = nullptr;
    const auto convertSecond = [&] {
        secondEnd = ConvertPart(options, split, end, secondPlace, &column);
    };
    unsigned char* firstEnd = nullptr;
    {
        // With no thread to be had, one half after the other, at the same places.
        const std::jthread second = helperthreads::StartOrRunNow(convertSecond);
        firstEnd = ConvertPart(options, text, split, output, nullptr);
    }  // both halves are done here
    const std::size_t secondLength = static_cast<std::size_t>(secondEnd - secondPlace);
    std::memmove(firstEnd, secondPlace, secondLength);
    firstEnd[secondLength] = 0;
    return static_cast<std::size_t>(firstEnd - output) + secondLength;
}

}  // namespace engine
