// Fuzz target: the fast engine against the plain reference converter, byte for byte, with the
// column counter each leaves behind, on any text (zero bytes included) and any options.
#include <cstdint>
#include <cstdlib>

#include "FuzzInput.h"
#include "reference/ReferenceConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase fuzzCase = ReadFuzzCase(data, size);
    std::uint8_t column = 0;
    const std::string fast = ConvertWholeText(fuzzCase.options, fuzzCase.text, column);
    const ReferenceResult expected = ReferenceConvertWithColumn(fuzzCase.options, fuzzCase.text);
    if (fast != expected.text || column != expected.column) {
        std::abort();
    }
    return 0;
}
