// Plain, line-by-line versions of the indentation converter and the line hygiene, written
// straight from their rules for the tests and the fuzzers to compare the streaming engine with.
// They hold whole texts and lines; they are never used by the program itself.
#pragma once

#include <string>
#include <string_view>

#include "engine/TextOptions.h"

// Only the indentation of each line, rewritten at `width` (measured at `fromWidth`, 0: same).
std::string ReferenceIndent(ConversionDirection direction, unsigned width, unsigned fromWidth,
                            std::string_view text);

std::string ReferenceHygiene(const HygieneOptions& options, std::string_view text);

// The whole pass: the window's conversion (up to a zero byte) or the indentation, then hygiene.
std::string ReferenceText(const TextOptions& options, std::string_view text);

// The display column (from 0) of every line's first byte after its indentation, tabs every
// `width` columns: what --leading-only keeps.
std::string FirstNonBlankColumns(std::string_view text, unsigned width);
