// Rows are laid out in cells of one column each, so that every character stands at its column
// whatever the font's fallback faces do; only the characters that the font draws in a run go
// into the run.
#include "textview/VisibleRow.h"

#include "textview/TextColumns.h"

#include <algorithm>
#include <climits>

namespace {

// Characters that the font draws in a run, one cell each. Anything else (controls, the soft
// hyphen that shaping hides, characters beyond Latin-1 that may come from a wider fallback face)
// is drawn on its own at its column so that no column drifts.
bool drawsInRun(char32_t code) {
    return (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF && code != 0xAD);
}

}  // namespace

VisibleRow layOutRow(std::string_view line, std::uint64_t fromColumn, int cells) {
    VisibleRow row;
    const char* at = line.data();
    const char* const end = at + line.size();
    const std::uint64_t stop = fromColumn + static_cast<std::uint64_t>(std::max(0, cells));
    std::uint64_t column = 0;
    // Skip what lies left of the view.
    at = textlines::skipToColumn(at, end, column, fromColumn);
    row.run.fill(QLatin1Char(' '), std::max(0, cells));
    QChar* cellsOut = row.run.data();
    int used = 0;
    while (at < end && column < stop) {
        const textlines::Character character = textlines::characterAt(at, end);
        const std::uint64_t next = textlines::columnAfter(column, character.code);
        if (character.code != U'\t') {
            const int cell = static_cast<int>(column - fromColumn);
            if (drawsInRun(character.code)) {
                cellsOut[cell] = QChar(static_cast<char16_t>(character.code));
                used = cell + 1;
            } else {
                row.loners.emplace_back(cell, character.code);
            }
        }
        column = next;
        at += character.length;
    }
    row.run.truncate(used);
    return row;
}

void appendCharacter(QString& out, char32_t code) {
    if (code < 0x10000) {
        out.append(QChar(static_cast<char16_t>(code)));
    } else {
        out.append(QChar(QChar::highSurrogate(code)));
        out.append(QChar(QChar::lowSurrogate(code)));
    }
}

QString textOfBytes(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), INT_MAX)));
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        const textlines::Character character = textlines::characterAt(at, end);
        appendCharacter(out, character.code);
        at += character.length;
    }
    return out;
}
