// Fuzz target: the window's conversion in two parts on two threads against the whole text's,
// byte for byte, with the column counter each leaves behind: any text of 16 bytes and more is
// split after a line break, and the second part is made known in pieces of 1 to 16 bytes, so
// that its output is moved down while it is still written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "engine/TwoCoreConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase fuzzCase = ReadFuzzCase(data, size);
    std::uint8_t wholeColumn = 0;
    const std::string whole = ConvertWholeText(fuzzCase.options, fuzzCase.text, wholeColumn);

    constexpr std::uint64_t kSmallThreshold = 16;
    const auto* text = reinterpret_cast<const unsigned char*>(fuzzCase.text.c_str());
    const engine::SourceMeasure measure =
        engine::MeasureSource(text, fuzzCase.text.size(), kSmallThreshold);
    // Exactly the room asked for: the address sanitizer catches any store past it.
    std::vector<unsigned char> output(engine::MeasuredSizeBound(fuzzCase.options, measure));
    std::uint8_t column = 0;
    const std::uint64_t piece = 1 + size % 16;
    const std::size_t length =
        engine::ConvertMeasured(fuzzCase.options, text, measure, output.data(), column, piece);
    if (length >= output.size() || output[length] != 0 || column != wholeColumn ||
        std::string(reinterpret_cast<const char*>(output.data()), length) != whole) {
        std::abort();
    }
    return 0;
}
