// Plain, line-by-line versions of the indentation converter and the line hygiene, written
// straight from their rules for the tests and the fuzzers to compare the streaming engine with.
// They hold whole texts and lines; they are never used by the program itself.
#pragma once

#include <string>
#include <string_view>

#include "engine/TextOptions.h"

// Only the indentation of each line, rewritten at `width` (measured at `fromWidth`, 0: same).
std::string ReferenceIndent(engine::ConversionDirection direction, unsigned width,
                            unsigned fromWidth, std::string_view text);

std::string ReferenceHygiene(const engine::HygieneOptions& options, std::string_view text);

// Tabs and spaces by the columns a person sees, each line on its own: every character decoded as
// UTF-8 with the columns utf8proc gives it (a byte that is not UTF-8 one column), then GNU
// expand's or unexpand -a's steps taken one character at a time (expand -i's and
// unexpand --first-only's with leadingOnly).
std::string ReferenceColumns(engine::ConversionDirection direction, unsigned width,
                             const engine::TabStops& stops, bool leadingOnly,
                             std::string_view text);

// What a person sees of a text, line by line: the column (from 0) and the bytes of every
// character that is not a blank, with tabs reaching the stops of `width` or `stops` (past the
// last stop of a list, a tab takes one column). What the editor's rules keep.
std::string DisplayLayout(std::string_view text, unsigned width, const engine::TabStops& stops);

// The whole pass: the window's conversion (up to a zero byte), the indentation or the editor's
// columns, then hygiene.
std::string ReferenceText(const engine::TextOptions& options, std::string_view text);

// The display column (from 0) of every line's first byte after its indentation, tabs every
// `width` columns: what --leading-only keeps.
std::string FirstNonBlankColumns(std::string_view text, unsigned width);
