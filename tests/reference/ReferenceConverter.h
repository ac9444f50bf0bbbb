// A plain, byte-by-byte converter written straight from the conversion rules, kept apart from the
// fast engine so that the engine's tests and fuzzer have an independent answer to compare with.
// It favours being obviously right over being fast; it is never used by the program itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ConversionOptions.h"

struct ReferenceResult {
    std::string text;         // the converted bytes
    std::uint8_t column = 1;  // the column counter as the pass leaves it
};

// Converts `source` up to its first zero byte (or its end, if it holds none).
ReferenceResult ReferenceConvertWithColumn(const engine::ConversionOptions& options,
                                           std::string_view source);

// The converted bytes alone.
std::string ReferenceConvert(const engine::ConversionOptions& options, std::string_view source);
