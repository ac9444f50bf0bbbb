// The engine's working part, shared by ConvertText and StreamConverter: converts one stretch of
// known length at a time and carries across stretch ends what a later byte still decides (the
// column counter, a segment of spaces not yet measured to its end, a stripped run still going on,
// whether the last byte written was a tab). Every byte it is given is text, a zero byte included:
// where the text ends is for the caller to say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ConversionOptions.h"
#include "engine/EngineInstructions.h"

namespace engine {

class ConversionCore {
  public:
    explicit ConversionCore(const ConversionOptions& options);

    // Converts [begin, end) and returns the end of what it wrote at `out`. Room needed: in
    // SpacesToTabs (end - begin) + PendingSpaces() bytes, in TabsToSpaces tabWidth bytes per
    // input byte. Fast paths may store up to kMaxStoreAhead bytes past the returned end, never past
    // that room; WrittenEnd() tells how far, for a caller that must keep the bytes after the text
    // zero.
    unsigned char* Convert(const unsigned char* begin, const unsigned char* end,
                           unsigned char* out);

    // Decides what the end of the text decides (a segment of spaces still open); returns the end
    // of what it wrote, at most kMaxFinishBytes.
    unsigned char* Finish(unsigned char* out);
    static constexpr std::size_t kMaxFinishBytes = 8;
    static constexpr std::size_t kMaxStoreAhead = 64;
    // How far ahead of the byte it converts the loop asks for the text to be brought into the
    // cache: the stretch the whole-text conversion hands it next (ConvertText).
    static constexpr std::size_t kReadAhead = 64 * 1024;

    std::uint8_t Column() const { return column_; }
    unsigned PendingSpaces() const { return openSegment_; }
    // The furthest byte that any store reached, speculative ones included (null if none).
    unsigned char* WrittenEnd() const { return writtenEnd_; }

  private:
    enum class Mode { Expand, ExpandStrip, Compress, CompressTruncate };
    // One loop over a stretch: Run, RunAvx2 or RunWide for one mode.
    using Loop = unsigned char* (ConversionCore::*)(const unsigned char*, const unsigned char*,
                                                    unsigned char*);
    static Loop LoopFor(Mode mode, processor::InstructionSet instructions);
    template <Mode M>
    static Loop LoopOn(processor::InstructionSet instructions);

    template <Mode M>
    unsigned char* Run(const unsigned char* p, const unsigned char* end, unsigned char* out);
    template <Mode M>
    unsigned char* RunAvx2(const unsigned char* p, const unsigned char* end, unsigned char* out);
    template <Mode M, class Block>
    unsigned char* RunWith(const unsigned char* p, const unsigned char* end, unsigned char* out);
    template <Mode M>
    unsigned char* RunWide(const unsigned char* p, const unsigned char* end, unsigned char* out);
    template <Mode M, unsigned Shift>
    unsigned char* CompressBlocksWide(const unsigned char*& p, const unsigned char* begin,
                                      const unsigned char* end, unsigned char*& out,
                                      const unsigned char* outStart, std::uint8_t& column);
    template <Mode M>
    unsigned char* Step(const unsigned char*& p, const unsigned char* end, unsigned char* out,
                        const unsigned char* outStart, std::uint8_t& column);
    struct Progress {
        const unsigned char* in;
        unsigned char* out;
    };
    unsigned char* Settle(unsigned char* out, const unsigned char* outStart,
                          unsigned char* writtenEnd, std::uint8_t column);
    template <Mode M>
    void ResumeOpenRun(const unsigned char*& p, const unsigned char* end, unsigned char*& out,
                       const unsigned char* outStart, std::uint8_t& column);
    template <Mode M>
    Progress CompressRun(const unsigned char* p, const unsigned char* end, unsigned char* out,
                         const unsigned char* outStart);
    template <Mode M>
    unsigned char* CompressMeasuredRun(const unsigned char*& p, const unsigned char* end,
                                       unsigned char* out, const unsigned char* outStart,
                                       std::uint8_t& column);
    template <Mode M>
    unsigned char* CompressSpaces(unsigned count, unsigned char* out, const unsigned char* outStart,
                                  std::uint8_t& column);
    template <Mode M>
    unsigned char* FinishSegment(unsigned count, unsigned char* out, const unsigned char* outStart,
                                 std::uint8_t column);

    Mode mode_;
    Loop loop_;  // chosen once, for the mode and the engine's instructions (EngineInstructions.h)
    std::uint8_t width_;
    std::uint8_t widthShift_;
    bool stopsRepeatEvenly_;  // the width divides 256: the counter's wrap moves no stop
    std::uint8_t column_ = 1;
    std::uint8_t openSegment_ = 0;   // spaces of a segment whose end is not known yet
    bool skippingSpaces_ = false;    // inside a run that strip already wrote its space for
    bool lastWrittenIsTab_ = false;  // the last byte of earlier output (none yet: not a tab)
    unsigned char* writtenEnd_ = nullptr;
    std::uint8_t spacesForTab_[256];  // by counter value: how many spaces a tab becomes
    bool endsCell_[256];              // by counter value: does that column end a tab cell
};

}  // namespace engine
