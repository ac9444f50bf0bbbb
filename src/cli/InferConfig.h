// What a project's text files already do with their whitespace, and the .editorconfig that says
// so: the facts of one file (how its lines are indented, which line ends it uses, whether it ends
// with one, whether lines carry trailing blanks) read from its text, then the settings that most
// files share, for all files ([*]) and for each type of file by its extension, each with the
// share of files that follow it. Deciding and writing text only: which files are read, and how,
// is the caller's (InferConfigRun.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A setting is written only where at least this share of the files it speaks of follow it: four
// files in five is a rule the project already keeps, so adopting the file asks little of it, and
// a rule that merely half the files follow is the project's choice to make, not ours to guess.
inline constexpr unsigned kClearMajorityPercent = 80;

// What one file does, from its text (or the start of it, when it is long).
struct TextFacts {
    // Lines whose indentation begins with a tab, and those whose indentation begins with a space
    // and is more than one blank wide (a lone space is the ' * ' of a block comment or an
    // alignment, never a level). Blank lines say nothing.
    std::size_t tabIndentedLines = 0;
    std::size_t spaceIndentedLines = 0;
    // The unit of a file indented with spaces alone (InferIndentUnit); 0 when none is clear.
    unsigned spaceUnit = 0;
    bool lf = false, crlf = false, cr = false;  // the line ends met; a lone CR is one
    bool empty = false;
    bool wholeText = true;  // false: only the start was read, so how the file ends is not known
    bool endsWithLineEnd = false;
    // Blanks before a line end, or at the end of the text, that trimming would remove (in
    // Markdown two or more spaces after a line's text are a hard line break, and stay).
    bool trailingBlanks = false;
};

// `wholeText` false: `text` is only the file's start (its last line may be cut short).
// `hardLineBreaks`: the text is Markdown.
TextFacts FactsOfText(std::string_view text, bool wholeText, bool hardLineBreaks);

// The section a file's type gets: "*.py" by the name's last extension (".bashrc" gives
// "*.bashrc", as a section glob matches it), "Makefile" for a name without a dot. Empty when the
// extension or name holds anything but letters, digits, '_', '+' and '-': such a file counts
// only towards [*], so that no section name needs an escape.
std::string SectionOfPath(std::string_view path);

struct InferredFile {
    std::string path;
    TextFacts facts;
};

// The .editorconfig that describes `files`: "root = true", a [*] section with what most files do,
// then, sorted, a section for each type that does otherwise or has an indentation of its own;
// types with the same settings share one section (`[*.{c,h}]`). Each setting is preceded by a
// comment with the share of files that follow it; a setting no value of which reaches
// kClearMajorityPercent gets a comment that says it is mixed instead, and is unset in a type's
// section when [*] sets it. Empty files say nothing and are not counted; with no other file, the
// text is just "root = true".
std::string InferredEditorConfig(const std::vector<InferredFile>& files);

}  // namespace cli
