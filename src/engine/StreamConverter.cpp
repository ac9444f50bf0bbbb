// StreamConverter: a thin shell over the engine's core, which already carries every state that
// crosses a chunk end. Each chunk is converted whole; nothing is buffered here.
#include "engine/StreamConverter.h"

namespace engine {

static_assert(StreamConverter::MaxFinishOutput() >= ConversionCore::kMaxFinishBytes);

StreamConverter::StreamConverter(const ConversionOptions& options)
    : options_(options), core_(options) {}

std::size_t StreamConverter::MaxFeedOutput(std::size_t inputLength) const {
    if (options_.direction == TabsToSpaces) {
        return inputLength * options_.tabWidth;  // only a tab grows, to at most tabWidth spaces
    }
    // Never more than the input, plus the spaces of a segment held over from the last chunk.
    return inputLength + MaxFinishOutput();
}

std::size_t StreamConverter::Feed(const unsigned char* input, std::size_t inputLength,
                                  unsigned char* output) {
    if (inputLength == 0) {
        return 0;
    }
    return static_cast<std::size_t>(core_.Convert(input, input + inputLength, output) - output);
}

std::size_t StreamConverter::Finish(unsigned char* output) {
    return static_cast<std::size_t>(core_.Finish(output) - output);
}

}  // namespace engine
