// The fuzz targets' shared run of ConvertText on an exactly sized, zero-filled buffer.
#include "FuzzInput.h"

#include <cstdlib>
#include <memory>

#include "engine/ConvertText.h"

using engine::ConversionOptions;
using engine::ConvertText;

std::string ConvertWholeText(const ConversionOptions& options, const std::string& text,
                             std::uint8_t& column) {
    const std::size_t sourceSize = text.size() + 1;
    auto source = std::make_unique<unsigned char[]>(sourceSize);
    std::copy(text.begin(), text.end(), source.get());
    source[text.size()] = 0;
    const std::uint64_t bound = ConvertedSizeBound(options, source.get(), sourceSize);
    auto output = std::make_unique<unsigned char[]>(bound);  // zero-filled
    const std::size_t written = ConvertText(options, source.get(), output.get(), column);
    if (written >= bound) {
        std::abort();  // no room left for the terminator
    }
    for (std::size_t at = written; at < bound; ++at) {
        if (output[at] != 0) {
            std::abort();  // a byte after the text is not zero
        }
    }
    return std::string(reinterpret_cast<const char*>(output.get()), written);
}
