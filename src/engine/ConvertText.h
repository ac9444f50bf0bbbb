// The conversion engine: one pass over a zero-terminated source text into a caller's buffer.
// It allocates nothing and checks no room: sizing the buffer (ConvertedSizeBound) is the
// caller's job, and so is keeping tabWidth within 2..8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ConversionOptions.h"

namespace engine {

// Converts the text at `sourceText` (up to its first zero byte) into `outputText` from its first
// byte on and returns the number of bytes written. No terminator is written: a zero-filled
// buffer ends the text. `column` receives the one-byte column counter as the pass leaves it.
// The buffer must hold ConvertedSizeBound bytes even when the text comes out shorter: block
// copies may pass over that room ahead of the text, and every byte after the text is zero again
// when the call returns.
std::size_t ConvertText(const ConversionOptions& options, const unsigned char* sourceText,
                        unsigned char* outputText, std::uint8_t& column);

// A buffer size that always holds the converted text of `sourceText` (up to its first zero byte
// or `sourceLength` bytes, whichever comes first) plus its terminator: the source length plus
// (tabWidth - 1) per tab when expanding, plus one. Computed in 64 bits.
std::uint64_t ConvertedSizeBound(const ConversionOptions& options, const unsigned char* sourceText,
                                 std::uint64_t sourceLength);

// How many tabs the `length` bytes at `text` hold, sixteen byte lanes at a time.
std::uint64_t CountTabs(const unsigned char* text, std::uint64_t length);

}  // namespace engine
