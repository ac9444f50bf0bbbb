// The comments by which a project keeps lines out of vyn-convert's hands, in any comment syntax
// (only the words count): "vyn-convert: disable-line", "disable-next-line", "disable-file", and
// "disable" ... "enable" around a block, and the same words as the widely used EditorConfig
// checker writes them ("editorconfig-checker-disable-line" and so on), so that a project keeps
// its exceptions when it changes tools. Finding them only; putting the lines back is
// KeepProtectedLines', deciding which files are looked at is the caller's.
#pragma once

#include <string_view>
#include <vector>

#include "cli/LiteralLines.h"

namespace cli {

struct InlineExceptions {
    bool wholeFile = false;       // a disable-file comment: the file is left alone
    std::vector<LineSpan> spans;  // sorted, neither overlapping nor touching (0-based lines)
    bool Any() const { return wholeFile || !spans.empty(); }
};

// Whether `text` may hold an exception at all: a quick search, true on the safe side.
bool MayHoldInlineException(std::string_view text);

// The lines each exception keeps: a disable-line comment its own line, disable-next-line the
// line after it, disable and enable the lines from the one to the other, both included (to the
// end of the text when no enable follows). Lines end at LF, CR LF or a lone CR.
InlineExceptions FindInlineExceptions(std::string_view text);

}  // namespace cli
