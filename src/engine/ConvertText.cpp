// ConvertText: the whole text in one call. The text's end is found a block at a time (memchr
// reads no further than the first zero byte), so each block is still in the cache when the
// conversion runs over it; the core carries a run of spaces across block ends. While it converts
// one block the core asks for the next to be brought into the cache (ConversionCore::kReadAhead),
// so that the search for the end does not wait for memory.
#include "engine/ConvertText.h"

#include <cstring>

#include "engine/ConversionCore.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

constexpr std::size_t kBlockBytes = ConversionCore::kReadAhead;

}  // namespace

std::uint64_t CountTabs(const unsigned char* text, std::uint64_t length) {
    std::uint64_t tabs = 0;
    std::uint64_t at = 0;
#if defined(__SSE2__)
    while (length - at >= 16 * 255) {
        // Up to 255 blocks per byte lane before the lane counts are summed.
        __m128i lanes = _mm_setzero_si128();
        for (int block = 0; block < 255; ++block, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        tabs += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; at < length; ++at) {
        tabs += text[at] == '\t';
    }
    return tabs;
}

std::size_t ConvertText(const ConversionOptions& options, const unsigned char* sourceText,
                        unsigned char* outputText, std::uint8_t& column) {
    ConversionCore core(options);
    const unsigned char* block = sourceText;
    unsigned char* out = outputText;
    for (;;) {
        const void* zero = std::memchr(block, 0, kBlockBytes);
        const unsigned char* blockEnd =
            zero != nullptr ? static_cast<const unsigned char*>(zero) : block + kBlockBytes;
        out = core.Convert(block, blockEnd, out);
        if (zero != nullptr) {
            break;
        }
        block = blockEnd;
    }
    out = core.Finish(out);
    // Block stores may have run ahead of the text's end; the bytes after the text stay zero.
    if (core.WrittenEnd() != nullptr && core.WrittenEnd() > out) {
        std::memset(out, 0, static_cast<std::size_t>(core.WrittenEnd() - out));
    }
    column = core.Column();
    return static_cast<std::size_t>(out - outputText);
}

std::uint64_t ConvertedSizeBound(const ConversionOptions& options, const unsigned char* sourceText,
                                 std::uint64_t sourceLength) {
    const std::size_t length = strnlen(reinterpret_cast<const char*>(sourceText), sourceLength);
    std::uint64_t bound = length + 1;
    if (options.direction == TabsToSpaces) {
        bound += CountTabs(sourceText, length) * (options.tabWidth - 1u);
    }
    return bound;
}

}  // namespace engine
