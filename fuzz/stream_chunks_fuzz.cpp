// Fuzz target: the stream converter fed in chunks whose sizes the input chooses gives the bytes
// of one feed of the whole text; and on text without a zero byte, the bytes of ConvertText.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "engine/StreamConverter.h"

namespace {

// The input's third byte on chooses the chunk sizes (1..64, cycled); the text follows them.
std::string Stream(const ConversionOptions& options, const std::string& text,
                   const std::vector<std::size_t>& chunkSizes) {
    StreamConverter stream(options);
    std::string result;
    std::size_t at = 0;
    std::size_t next = 0;
    while (at < text.size()) {
        std::size_t size =
            chunkSizes.empty() ? text.size() : chunkSizes[next++ % chunkSizes.size()];
        size = std::min(size, text.size() - at);
        std::vector<unsigned char> out(stream.MaxFeedOutput(size));
        const std::size_t written =
            stream.Feed(reinterpret_cast<const unsigned char*>(text.data()) + at, size, out.data());
        if (written > out.size()) {
            std::abort();
        }
        result.append(reinterpret_cast<const char*>(out.data()), written);
        at += size;
    }
    std::vector<unsigned char> tail(StreamConverter::MaxFinishOutput());
    result.append(reinterpret_cast<const char*>(tail.data()), stream.Finish(tail.data()));
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzCase fuzzCase = ReadFuzzCase(data, size);
    const std::size_t chunkCount =
        fuzzCase.text.empty() ? 0 : 1 + static_cast<unsigned char>(fuzzCase.text[0]) % 8;
    if (fuzzCase.text.size() < 1 + chunkCount) {
        return 0;
    }
    std::vector<std::size_t> chunkSizes;
    for (std::size_t i = 1; i <= chunkCount; ++i) {
        chunkSizes.push_back(1 + static_cast<unsigned char>(fuzzCase.text[i]) % 64);
    }
    const std::string text = fuzzCase.text.substr(1 + chunkCount);

    const std::string whole = Stream(fuzzCase.options, text, {});
    if (Stream(fuzzCase.options, text, chunkSizes) != whole) {
        std::abort();
    }
    if (text.find('\0') == std::string::npos) {
        std::uint8_t column = 0;
        if (ConvertWholeText(fuzzCase.options, text, column) != whole) {
            std::abort();
        }
    }
    return 0;
}
