// The rules a project's .editorconfig sets that vyn-convert checks but cannot fix by changing
// blanks: a line longer than max_line_length, counted in the columns an editor shows (tabs to
// the file's stops, wide characters two, combining marks none), and bytes that are not UTF-8
// where charset asks for UTF-8. Found by one pass over the text as it streams, in chunks of any
// size: a character cut by a chunk's end is measured whole. The text looked at is the file as it
// is, as a person's editor shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Findings.h"
#include "engine/TextOptions.h"

namespace cli {

struct UnfixableRules {
    unsigned maxLineLength = 0;  // 0: no limit
    bool utf8Only = false;       // every byte must belong to a UTF-8 character
    bool latin1 = false;         // each byte is a character of one column
    // The settings that ask for them, named in each finding ("max_line_length = 80, ...").
    std::string lengthNote, charsetNote;

    bool Any() const { return maxLineLength > 0 || utf8Only; }
};

class UnfixableScan {
  public:
    // Tabs reach the stops of `options` (its list, else every tabWidth columns).
    UnfixableScan(const UnfixableRules& rules, const engine::TextOptions& options);

    void Feed(const unsigned char* data, std::size_t size);
    void Finish();

    // The findings of the lines ended so far, in line order, each line's by column; the caller
    // takes them as they come so that they are never held for a whole file.
    std::vector<Finding>& Found() { return found_; }
    std::uint64_t linesFound() const { return linesFound_; }  // lines with at least one finding

  private:
    std::size_t Step(const unsigned char* p, std::size_t left, bool atEnd);
    void Columns(std::uint64_t columns);
    void EndLine();

    UnfixableRules rules_;
    engine::TabStops stops_;
    unsigned width_;
    std::vector<Finding> found_;
    std::uint64_t linesFound_ = 0;
    // The line being read.
    std::uint64_t line_ = 1;
    std::uint64_t byte_ = 0;    // bytes of the line so far
    std::uint64_t column_ = 0;  // columns of the line so far
    std::size_t stopIndex_ = 0;
    std::uint64_t firstOver_ = 0;     // from 1: the byte where the line first passed its limit
    std::uint64_t firstInvalid_ = 0;  // from 1: its first byte that is not UTF-8
    bool lineStarted_ = false;        // a byte since the last line end
    bool afterCr_ = false;            // the last byte was a CR: an LF now ends no new line
    unsigned char cut_[4] = {};       // a character cut by the last chunk's end
    std::size_t cutSize_ = 0;
};

}  // namespace cli
