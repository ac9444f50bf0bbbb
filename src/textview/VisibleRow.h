// How the viewer turns bytes into what Qt draws and copies: the part of one line that is in view,
// as a run of cells for the font to draw and the characters drawn one by one at their cells, and
// any bytes as text (valid UTF-8 as its characters, any other byte as its Latin-1 character).
// Where the rows stand, their colours and the selection are the viewer's painting.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct VisibleRow {
    // One character per cell from the first column in view, up to the last one drawn in the run;
    // a tab's cells and those of the characters drawn alone are blank.
    QString run;
    std::vector<std::pair<int, char32_t>> loners;  // (cell, code)
};

// The cells of `line` (its bytes without the line break) from column `fromColumn`, at most
// `cells` of them.
VisibleRow layOutRow(std::string_view line, std::uint64_t fromColumn, int cells);

// Appends one character, as a surrogate pair beyond the first plane.
void appendCharacter(QString& out, char32_t code);

// Bytes as text, for the clipboard.
QString textOfBytes(std::string_view bytes);
