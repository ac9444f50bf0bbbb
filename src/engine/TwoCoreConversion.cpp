// Two parts on two threads: the first part is converted at the start of the output, the second
// at the place the first part cannot reach (the first part's bound plus room for its block
// stores), piece by piece. The first thread, once its own part is done, moves the pieces the
// second has finished down against its own output while the second goes on, so that only the
// last piece is moved after both are done.
#include "engine/TwoCoreConversion.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/ConversionCore.h"
#include "engine/ConvertText.h"
#include "threads/HelperThreads.h"

namespace engine {

namespace {

// Room kept after each part's bound: its block stores may run ahead of its text, its end of
// text writes at most kMaxFinishBytes, and the second part's is followed by the terminator.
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
        // The first line break from the search start on; the second part starts after it, or after
        // the LF of a CR LF pair, so that no pair is split.
        for (std::uint64_t at = SplitSearchFrom(measure.length); at < measure.length; ++at) {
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
    return measure.splitAt == 0 ? bound : bound + 2 * kStoreRoom;  // after each part
}

std::size_t ConvertMeasured(const ConversionOptions& options, const unsigned char* text,
                            const SourceMeasure& measure, unsigned char* output,
                            std::uint8_t& column, std::uint64_t piece) {
    const unsigned char* const end = text + measure.length;
    if (measure.splitAt == 0) {
        unsigned char* const last = ConvertPart(options, text, end, output, &column);
        *last = 0;
        return static_cast<std::size_t>(last - output);
    }
    const unsigned char* const split = text + measure.splitAt;
    unsigned char* const secondPlace =
        output + measure.splitAt + Growth(options, measure.tabsBeforeSplit) + kStoreRoom;
    // The second part's bytes written so far, times two, plus one once it is finished. The
    // release store after each piece makes that piece's bytes visible to the acquire load that
    // reads the count; no byte below the count is written again, and the first thread reads and
    // writes only below it, so the two never touch the same byte at the same time.
    std::atomic<std::uint64_t> progress{0};
    const auto convertSecond = [&] {
        ConversionCore core(options);
        unsigned char* out = secondPlace;
        for (const unsigned char* at = split; at < end;) {
            const unsigned char* const pieceEnd =
                at + std::min<std::uint64_t>(std::max<std::uint64_t>(piece, 1),
                                             static_cast<std::uint64_t>(end - at));
            out = core.Convert(at, pieceEnd, out);
            at = pieceEnd;
            progress.store(static_cast<std::uint64_t>(out - secondPlace) * 2,
                           std::memory_order_release);
            progress.notify_one();
        }
        out = core.Finish(out);
        column = core.Column();
        progress.store(static_cast<std::uint64_t>(out - secondPlace) * 2 + 1,
                       std::memory_order_release);
        progress.notify_one();
    };
    std::uint64_t moved = 0;
    unsigned char* firstEnd = nullptr;
    {
        // With no thread to be had, one part after the other, at the same places.
        const std::jthread second = helperthreads::StartOrRunNow(convertSecond);
        firstEnd = ConvertPart(options, text, split, output, nullptr);
        // Moving down, piece after piece in order: each piece's new place ends below the next
        // piece's old one, and below where the second thread writes.
        for (;;) {
            const std::uint64_t seen = progress.load(std::memory_order_acquire);
            const std::uint64_t written = seen / 2;
            if (written > moved) {
                std::memmove(firstEnd + moved, secondPlace + moved,
                             static_cast<std::size_t>(written - moved));
                moved = written;
            } else if (seen % 2 == 1) {
                break;
            } else {
                progress.wait(seen, std::memory_order_acquire);
            }
        }
    }  // the second thread is joined here
    firstEnd[moved] = 0;
    return static_cast<std::size_t>(firstEnd - output + static_cast<std::ptrdiff_t>(moved));
}

}  // namespace engine
