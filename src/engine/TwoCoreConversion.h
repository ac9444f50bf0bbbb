// The window's conversion of a whole text that it holds on to: the text is measured once (its
// length, its tabs and a line break at which it is parted), so that every later conversion of it
// knows its output size without a scan, and a large text is converted on two threads, one part
// each. Converting from a line start gives the bytes that a pass through the whole text gives
// there (the column starts again at every CR and LF), so the parts meet exactly. The
// single-thread ConvertText stays as it is; sizing and keeping the measure with its text is the
// caller's job.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ConversionOptions.h"

namespace engine {

struct SourceMeasure {
    std::uint64_t length = 0;  // bytes before the first zero byte, at most the length given
    std::uint64_t tabs = 0;
    // Where the second part starts, just after a line break; 0 when the text is converted whole
    // on one thread (too short, or no line break from SplitSearchFrom on).
    std::uint64_t splitAt = 0;
    std::uint64_t tabsBeforeSplit = 0;
};

// Texts shorter than this are converted on one thread: a thread costs more than it saves there.
inline constexpr std::uint64_t kTwoCoreThreshold = std::uint64_t{1} << 22;

// The first part is the shorter one: its thread, once done, moves the second part's output down
// against its own while the second thread still converts, so both end at about the same time.
// The second part starts after the first line break from this offset of a text of `length` bytes.
inline constexpr std::uint64_t kFirstPartShareOf16 = 7;
constexpr std::uint64_t SplitSearchFrom(std::uint64_t length) {
    return length / 16 * kFirstPartShareOf16 + length % 16 * kFirstPartShareOf16 / 16;
}

// The second thread makes its output known to the first after each piece of this many bytes of
// its part; tests take smaller pieces to cross their ends often.
inline constexpr std::uint64_t kSecondPartPiece = std::uint64_t{1} << 20;

// Measures `text` up to its first zero byte or `maxLength` bytes; splits it only from
// `threshold` bytes on (tests split small texts).
SourceMeasure MeasureSource(const unsigned char* text, std::uint64_t maxLength,
                            std::uint64_t threshold = kTwoCoreThreshold);

// The room ConvertMeasured needs: ConvertedSizeBound's, plus a small gap when the text is split.
std::uint64_t MeasuredSizeBound(const ConversionOptions& options, const SourceMeasure& measure);

// Converts the measured text into `output` (MeasuredSizeBound bytes) and returns the converted
// length; the byte after the text is zero, others past it are not cleared. `column` receives
// the column counter as the pass leaves it. The text must be the one measured, unchanged.
std::size_t ConvertMeasured(const ConversionOptions& options, const unsigned char* text,
                            const SourceMeasure& measure, unsigned char* output,
                            std::uint8_t& column, std::uint64_t piece = kSecondPartPiece);

}  // namespace engine
