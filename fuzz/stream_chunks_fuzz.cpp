// Fuzz target: the stream converter fed in chunks whose sizes the input chooses gives the bytes
// of one feed of the whole text; and on text without a zero byte, the bytes of ConvertText. The
// same for the whole pass of vyn-convert (TextPipeline) under every option, whose single feed
// must also equal the line-by-line reference, and without any option beyond the window's, the
// stream converter's bytes. A byte order mark may be added or removed too.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "engine/StreamConverter.h"
#include "engine/TextPipeline.h"
#include "reference/ReferenceText.h"

using engine::ByteOrderMark;
using engine::ConversionOptions;
using engine::StreamConverter;
using engine::TextOptions;
using engine::TextPipeline;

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

// The same for the whole pass, each feed into exactly the room the pipeline asks for.
std::string StreamPipeline(const TextOptions& options, const std::string& text,
                           const std::vector<std::size_t>& chunkSizes) {
    TextPipeline pipeline(options);
    std::string result;
    std::size_t at = 0;
    std::size_t next = 0;
    while (at < text.size()) {
        std::size_t size =
            chunkSizes.empty() ? text.size() : chunkSizes[next++ % chunkSizes.size()];
        size = std::min(size, text.size() - at);
        std::vector<unsigned char> out(pipeline.MaxFeedOutput(size));
        const std::size_t written = pipeline.Feed(
            reinterpret_cast<const unsigned char*>(text.data()) + at, size, out.data());
        if (written > out.size()) {
            std::abort();
        }
        result.append(reinterpret_cast<const char*>(out.data()), written);
        at += size;
    }
    std::vector<unsigned char> tail(pipeline.MaxFinishOutput());
    const std::size_t written = pipeline.Finish(tail.data());
    if (written > tail.size()) {
        std::abort();
    }
    result.append(reinterpret_cast<const char*>(tail.data()), written);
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

    TextOptions textOptions = ReadTextOptions(data, size);
    // The chunk-count byte's top bits choose what becomes of a byte order mark.
    textOptions.hygiene.byteOrderMark =
        static_cast<ByteOrderMark>((static_cast<unsigned char>(fuzzCase.text[0]) >> 6) % 3);
    const std::string wholePass = StreamPipeline(textOptions, text, {});
    if (StreamPipeline(textOptions, text, chunkSizes) != wholePass) {
        std::abort();
    }
    if (!textOptions.EditorColumns() && !textOptions.hygiene.Any() &&
        textOptions.hygiene.byteOrderMark == ByteOrderMark::Keep && wholePass != whole) {
        std::abort();
    }
    if (text.find('\0') == std::string::npos && ReferenceText(textOptions, text) != wholePass) {
        std::abort();
    }
    return 0;
}
