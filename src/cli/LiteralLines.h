// Finds the lines of a source file that begin inside a literal (a string, heredoc body and its
// closing delimiter, raw string or template literal), whose every byte is part of what the
// program means, and puts those lines back into a converted text. The language comes from the
// file's name or its first line; a compiled grammar parses the text when asked, so the caller
// asks only for files that a conversion would change. Deciding whether a file is converted at
// all, and reporting what was left alone, stay with the caller.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Language {
    None,  // no grammar: nothing is protected
    Shell,
    Perl,
    Ruby,
    Python,
    JavaScript,
    TypeScript,
    Tsx,
    Go,
    C,
    Cpp,
    Rust,
};

// The grammar for a file, by the extension of `path` and, failing that, by a `#!` first line
// (`firstLine` may carry its line end). Language::None when neither names one.
Language LanguageFor(std::string_view path, std::string_view firstLine);

// A short lower-case name for messages ("shell", "python", "none"...).
std::string_view LanguageName(Language language);

// Lines `first` to `last` (0-based, both included). A line ends at LF, CR LF or a CR not
// followed by LF, as the conversion counts them.
struct LineSpan {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const LineSpan&) const = default;
};

struct ProtectedLines {
    std::vector<LineSpan> spans;  // sorted, neither overlapping nor touching
    std::string problem;          // the text could not be parsed; spans is then empty
    std::size_t Count() const;
};

// The lines of `text` that begin inside a literal of `language`: for each literal spanning
// several lines, every line after its first one up to the line where it ends; for a heredoc,
// every line from the one after its introducer to its closing delimiter. A text with syntax
// errors still gives what its parse finds. Texts of 4 GiB or more cannot be parsed. Each thread
// keeps parsers of its own, so threads may call it at once; parsing costs time and memory many
// times the text's size, which is why the caller asks only for files that would change.
ProtectedLines FindProtectedLines(Language language, std::string_view text);

struct KeptLines {
    std::string text;
    std::size_t kept = 0;    // protected lines taken from the source
    std::size_t undone = 0;  // of those, lines the conversion had changed
    std::string problem;     // the texts do not pair line for line; `text` is then the source
};

// Where each line of `text` begins: 0, then the byte after every LF and every CR not followed by
// LF (a text's last line end starts no line).
std::vector<std::size_t> LineStartsOf(std::string_view text);

// `converted` with each protected line replaced by the same line of `source`, line end
// included; with `openingLineEndsInside`, the line that opens a literal keeps its converted
// content but its source line end, which lies inside the literal. The conversion is expected to
// keep the number and order of lines: it changes blanks within lines and line-end bytes, may add a
// final line end (kept, as it lies after every literal) and may take blank lines at the end away
// (put back when protected).
KeptLines KeepProtectedLines(std::string_view source, std::string_view converted,
                             const std::vector<LineSpan>& spans, bool openingLineEndsInside = true);

}  // namespace cli
