// Everything vyn-convert can ask of one text: the window's conversion, or tabs and spaces by the
// columns an editor shows (whole lines, or indentation only), followed by line hygiene (trailing
// blanks, line-end form, a final line end). Plain data; the window program uses only the
// ConversionOptions part.
#pragma once

#include <cstdint>

#include "engine/ConversionOptions.h"
#include "engine/TabStops.h"

namespace engine {

// How columns are counted: the window's one-byte counter, or as an editor shows them.
enum class ColumnRules : std::uint8_t { Window, Editor };

enum class LineEndForm : std::uint8_t { Keep, Lf, CrLf, Cr };

// The UTF-8 byte order mark (EF BB BF) at a text's start: kept as it is, written before any
// non-empty text that lacks one, or taken away.
enum class ByteOrderMark : std::uint8_t { Keep, Add, Remove };

struct HygieneOptions {
    bool trimTrailing = false;  // spaces and tabs before each line end and at the text's end
    LineEndForm lineEnds = LineEndForm::Keep;
    bool addFinalNewline = false;  // a non-empty text that ends without a line end gets one
    // The line ends at the text's very end go, so that it ends with its last line's text.
    bool removeFinalLineEnds = false;
    // Trimming keeps two or more spaces after a line's text (a Markdown hard line break, which
    // means a line break in the rendered text); other trailing blanks still go.
    bool keepHardLineBreaks = false;
    // Lines holding nothing but blanks at the text's end go; the last line with text keeps its
    // line end.
    bool dropBlankLinesAtEnd = false;
    // Unless kept, the mark is set aside before the conversion, so that the first line's
    // indentation is converted as every other line's (an editor shows the mark as nothing).
    ByteOrderMark byteOrderMark = ByteOrderMark::Keep;

    bool Any() const {
        return trimTrailing || lineEnds != LineEndForm::Keep || addFinalNewline ||
               removeFinalLineEnds || dropBlankLinesAtEnd;
    }
};

struct TextOptions {
    // Direction and width for both rule sets; strip and truncate belong to the window's rules.
    // By the editor's columns the width is 1..32, by the window's 2..8.
    ConversionOptions conversion;
    ColumnRules rules = ColumnRules::Window;
    bool leadingOnly = false;  // only indentation changes, by the editor's columns
    // The editor's columns: stops at listed columns in place of every `width` columns.
    TabStops tabStops;
    std::uint8_t fromWidth = 0;  // leadingOnly: the width the indentation was made with; 0: same
    // Tabs and spaces stay as they are (a Makefile, where tabs are syntax, or a file whose
    // project sets no indentation style); only the hygiene applies.
    bool keepIndentation = false;
    HygieneOptions hygiene;

    bool EditorColumns() const { return leadingOnly || rules == ColumnRules::Editor; }
};

}  // namespace engine
