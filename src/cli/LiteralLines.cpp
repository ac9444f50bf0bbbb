/*
 * Finds the lines of a source text that lie inside literals (strings, heredoc bodies, regular
 * expressions, data sections) and puts those lines back after a conversion. LanguageFor picks a
 * grammar by file extension, then by the `#!` line. FindProtectedLines parses the text with
 * tree-sitter, walks the tree and hands each literal node to SpanCollector, which turns byte
 * ranges into merged line spans. KeepProtectedLines then rebuilds the converted text, copying the
 * source line for every line in a span. Both count lines the same way, ending them at LF, CR LF or
 * a lone CR, so a span found in the source indexes the same line of the converted text.
 */
#include "cli/LiteralLines.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

extern "C" {
// Grammar entry points with C linkage; GrammarOf keeps them as function pointers, and
// FindProtectedLines calls one only when a text of that language is parsed.
const TSLanguage* tree_sitter_bash();
const TSLanguage* tree_sitter_perl();
const TSLanguage* tree_sitter_ruby();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_c();
const TSLanguage* tree_sitter_cpp();
const TSLanguage* tree_sitter_rust();
}

namespace cli {

namespace {

// ---- Which grammar ----------------------------------------------------------------------

struct NamedLanguage {
    std::string_view name;
    Language language;
};

// Compared against the lower-cased extension, so every name here is lower case; "h" maps to C++,
// so C headers are parsed with the C++ grammar.
constexpr NamedLanguage kExtensions[] = {
    {"sh", Language::Shell},
    {"bash", Language::Shell},
    {"ksh", Language::Shell},
    {"zsh", Language::Shell},
    {"pl", Language::Perl},
    {"pm", Language::Perl},
    {"t", Language::Perl},
    {"rb", Language::Ruby},
    {"rake", Language::Ruby},
    {"gemspec", Language::Ruby},
    {"py", Language::Python},
    {"pyw", Language::Python},
    {"pyi", Language::Python},
    {"js", Language::JavaScript},
    {"mjs", Language::JavaScript},
    {"cjs", Language::JavaScript},
    {"jsx", Language::JavaScript},
    {"ts", Language::TypeScript},
    {"mts", Language::TypeScript},
    {"cts", Language::TypeScript},
    {"tsx", Language::Tsx},
    {"go", Language::Go},
    {"c", Language::C},
    {"h", Language::Cpp},
    {"cc", Language::Cpp},
    {"cpp", Language::Cpp},
    {"cxx", Language::Cpp},
    {"c++", Language::Cpp},
    {"hh", Language::Cpp},
    {"hpp", Language::Cpp},
    {"hxx", Language::Cpp},
    {"h++", Language::Cpp},
    {"ipp", Language::Cpp},
    {"tpp", Language::Cpp},
    {"inl", Language::Cpp},
    {"rs", Language::Rust},
};

// Interpreters named after `#!`, without a version suffix ("python3.12" is "python").
constexpr NamedLanguage kInterpreters[] = {
    {"sh", Language::Shell},           {"bash", Language::Shell},
    {"dash", Language::Shell},         {"ash", Language::Shell},
    {"ksh", Language::Shell},          {"mksh", Language::Shell},
    {"zsh", Language::Shell},          {"perl", Language::Perl},
    {"ruby", Language::Ruby},          {"python", Language::Python},
    {"node", Language::JavaScript},    {"nodejs", Language::JavaScript},
    {"ts-node", Language::TypeScript},
};

// ASCII only: any byte outside A–Z passes unchanged, so an extension with other bytes simply finds
// no entry.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A linear search; the first entry with that name wins, and None is returned when none matches.
Language Lookup(std::string_view name, const NamedLanguage* table, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].name == name)
            return table[i].language;
    }
    return Language::None;
}

// Only the last path component counts. "lib/.bashrc" has its dot at 0 and "notes." ends in a dot,
// so both give None; "a.tar.GZ" becomes "gz", which is not listed, and also gives None.
Language ByExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == base.size())
        return Language::None;
    const std::string_view extension = base.substr(dot + 1);
    // Upper-case .C and .H are C++ by convention; other extensions match in any case.
    if (extension == "C" || extension == "H")
        return Language::Cpp;
    std::string lowered(extension);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
    return Lookup(lowered, kExtensions, std::size(kExtensions));
}

// Takes the next word separated by blanks and advances `rest` past it; when only blanks remain,
// both the word and `rest` come back empty.
std::string_view NextWord(std::string_view& rest) {
    const std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    // find_first_of gives npos for a last word with no blank after it; the min clamps that to the
    // word's length.
    const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// Trace "#!/usr/bin/env -S python3 -u\n": the line end is cut, the first word "/usr/bin/env" has
// base name "env", the loop skips "-S" and stops at "python3", and stripping the version gives
// "python", so Python. A bare "#!" yields an empty word and so None.
Language ByShebang(std::string_view firstLine) {
    if (firstLine.substr(0, 2) != "#!")
        return Language::None;
    std::string_view rest = firstLine.substr(2);
    rest = rest.substr(0, std::min(rest.find_first_of("\r\n"), rest.size()));
    std::string_view word = NextWord(rest);
    auto baseName = [](std::string_view w) {
        const std::size_t slash = w.find_last_of('/');
        return slash == std::string_view::npos ? w : w.substr(slash + 1);
    };
    if (baseName(word) == "env") {
        // `env -S bash -e`, `env LANG=C perl`: the first word that is neither an option nor
        // a setting names the interpreter.
        do {
            word = NextWord(rest);
        } while (!word.empty() && (word[0] == '-' || word.find('=') != std::string_view::npos));
    }
    std::string_view name = baseName(word);
    // "python3", "python3.12", "perl5.36": the digits and dots after the name say a version.
    while (!name.empty() && ((name.back() >= '0' && name.back() <= '9') || name.back() == '.')) {
        name.remove_suffix(1);
    }
    return Lookup(name, kInterpreters, std::size(kInterpreters));
}

// ---- Lines as the conversion counts them ------------------------------------------------

// Where each line begins: 0, then the byte after every LF and every CR not followed by LF.
std::vector<std::size_t> LineStarts(std::string_view text) {
    // A line end that is the text's last byte adds no start, so "a\n" has the one start {0}, and
    // an empty text also gives {0}; callers check for an empty text to tell zero lines from one.
    // "a\r\nb\rc" gives {0, 3, 5}.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            if (i + 1 < text.size())
                starts.push_back(i + 1);
        }
    }
    return starts;
}

// upper_bound finds the first start past `offset`; the line before it holds the offset. As
// starts[0] is 0, the subtraction never goes below zero.
std::size_t LineOf(const std::vector<std::size_t>& starts, std::size_t offset) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                    starts.begin()) -
           1;
}

// The length of the line at `start`, its line end included.
std::size_t LineLength(std::string_view text, std::size_t start) {
    // Follows the same line ends as LineStarts, so CR LF counts as one end of two bytes and a lone
    // CR as one of one byte.
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '\n')
            return i + 1 - start;
        if (text[i] == '\r')
            return (i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1) - start;
    }
    return text.size() - start;
}

// ---- What each grammar calls a literal --------------------------------------------------

enum class Kind : std::uint8_t {
    // Nodes that protect nothing themselves; their children are still visited when they span
    // lines.
    Other,
    // Lines after the node's first line, up to the one where it ends.
    Literal,
    // A heredoc body or delimiter node: as Literal, and its first line too when only blanks
    // come before the node on it (some grammars start a body after its first line's blanks).
    HeredocPart,
    // A C macro's replacement text, kept unparsed by the grammar: its string literals are
    // found by a scan of their own.
    MacroText,
};

struct KindName {
    std::string_view name;
    Kind kind;
};

// A null `load` means no grammar; `kinds` pairs the grammar's own node names with what they
// protect.
struct Grammar {
    const TSLanguage* (*load)();
    std::vector<KindName> kinds;
};

// The tables are function-local statics, built on the first call and shared afterwards; a language
// with no grammar gets kNone.
const Grammar& GrammarOf(Language language) {
    static const Grammar kShell{tree_sitter_bash,
                                {{"string", Kind::Literal},
                                 {"raw_string", Kind::Literal},
                                 {"ansi_c_string", Kind::Literal},
                                 {"translated_string", Kind::Literal},
                                 // From `<<` to the delimiter: the body's first lines can be
                                 // blank ones the body node does not start with.
                                 {"heredoc_redirect", Kind::Literal},
                                 {"heredoc_body", Kind::HeredocPart},
                                 {"heredoc_end", Kind::HeredocPart}}};
    static const Grammar kPerl{tree_sitter_perl,
                               {{"string_literal", Kind::Literal},
                                {"interpolated_string_literal", Kind::Literal},
                                {"command_string", Kind::Literal},
                                // Patterns without /x match their blanks as written.
                                {"match_regexp", Kind::Literal},
                                {"quoted_regexp", Kind::Literal},
                                {"substitution_regexp", Kind::Literal},
                                {"transliteration_expression", Kind::Literal},
                                {"heredoc_content", Kind::HeredocPart},
                                {"heredoc_end", Kind::HeredocPart},
                                // What follows __DATA__ or __END__, which the program reads.
                                {"data_section", Kind::Literal}}};
    static const Grammar kRuby{tree_sitter_ruby,
                               {{"string", Kind::Literal},
                                {"subshell", Kind::Literal},
                                {"regex", Kind::Literal},
                                {"delimited_symbol", Kind::Literal},
                                {"heredoc_body", Kind::HeredocPart},
                                // What follows __END__, which the program reads as DATA.
                                {"uninterpreted", Kind::Literal}}};
    static const Grammar kPython{tree_sitter_python, {{"string", Kind::Literal}}};
    // Shared by JavaScript, TypeScript and TSX; each name is matched against the symbol names of
    // the grammar that uses the list.
    static const std::vector<KindName> kScript{{"string", Kind::Literal},
                                               {"template_string", Kind::Literal}};
    static const Grammar kJavaScript{tree_sitter_javascript, kScript};
    static const Grammar kTypeScript{tree_sitter_typescript, kScript};
    static const Grammar kTsx{tree_sitter_tsx, kScript};
    static const Grammar kGo{
        tree_sitter_go,
        {{"raw_string_literal", Kind::Literal}, {"interpreted_string_literal", Kind::Literal}}};
    static const std::vector<KindName> kCFamily{{"string_literal", Kind::Literal},
                                                {"raw_string_literal", Kind::Literal},
                                                {"char_literal", Kind::Literal},
                                                {"preproc_arg", Kind::MacroText}};
    static const Grammar kC{tree_sitter_c, kCFamily};
    static const Grammar kCpp{tree_sitter_cpp, kCFamily};
    static const Grammar kRust{tree_sitter_rust,
                               {{"string_literal", Kind::Literal},
                                {"raw_string_literal", Kind::Literal},
                                {"char_literal", Kind::Literal}}};
    // Its null `load` makes FindProtectedLines return no spans and no problem.
    static const Grammar kNone{nullptr, {}};
    switch (language) {
        case Language::Shell:
            return kShell;
        case Language::Perl:
            return kPerl;
        case Language::Ruby:
            return kRuby;
        case Language::Python:
            return kPython;
        case Language::JavaScript:
            return kJavaScript;
        case Language::TypeScript:
            return kTypeScript;
        case Language::Tsx:
            return kTsx;
        case Language::Go:
            return kGo;
        case Language::C:
            return kC;
        case Language::Cpp:
            return kCpp;
        case Language::Rust:
            return kRust;
        case Language::None:
            break;
    }
    return kNone;
}

// The kind of every symbol of a grammar, built once per grammar. Aliases have symbols of their
// own, so every symbol is looked at by its name. (An anonymous token that shares a name, like
// TypeScript's `string` keyword, lies on one line and so protects nothing.)
const std::vector<Kind>& KindsBySymbol(Language language, const TSLanguage* tsLanguage) {
    // The mutex guards the lazy building; every call takes it, also once the table exists. A built
    // table is never replaced, so the returned reference stays valid.
    static std::mutex mutex;
    static std::array<std::unique_ptr<std::vector<Kind>>, 12> tables;
    const std::lock_guard lock(mutex);
    auto& table = tables[static_cast<std::size_t>(language)];
    if (!table) {
        const std::uint32_t count = ts_language_symbol_count(tsLanguage);
        table = std::make_unique<std::vector<Kind>>(count, Kind::Other);
        for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
            const auto id = static_cast<TSSymbol>(symbol);
            const std::string_view name = ts_language_symbol_name(tsLanguage, id);
            // When two entries share a name, the later one sets the kind.
            for (const KindName& entry : GrammarOf(language).kinds) {
                if (entry.name == name)
                    (*table)[symbol] = entry.kind;
            }
        }
    }
    return *table;
}

// ---- Finding the spans ------------------------------------------------------------------

class SpanCollector {
  public:
    // `cpp` turns on raw strings and digit separators in the macro scan.
    SpanCollector(std::string_view text, bool cpp)
        : text_(text), starts_(LineStarts(text)), cpp_(cpp) {}

    std::size_t LineAt(std::size_t offset) const { return LineOf(starts_, offset); }

    // Lines after the one holding `begin`, up to the one holding the last byte before `end`.
    void Inside(std::size_t begin, std::size_t end) {
        if (end <= begin)
            return;
        const std::size_t first = LineAt(begin), last = LineAt(end - 1);
        if (last > first)
            spans_.push_back({first + 1, last});
    }

    void HeredocPart(std::size_t begin, std::size_t end) {
        if (end <= begin)
            return;
        const std::size_t first = LineAt(begin), last = LineAt(end - 1);
        const std::string_view before = text_.substr(starts_[first], begin - starts_[first]);
        const bool blanksBefore = before.find_first_not_of(" \t") == std::string_view::npos;
        const std::size_t from = blanksBefore ? first : first + 1;
        if (last >= from)
            spans_.push_back({from, last});
    }

    // Scans a macro's replacement text for string and character literals, skipping comments;
    // a backslash escapes the next byte, a line end included.
    void MacroText(std::size_t begin, std::size_t end) {
        std::size_t i = begin;
        while (i < end) {
            const char c = text_[i];
            if (c == '/' && i + 1 < end && text_[i + 1] == '*') {
                const std::size_t close = text_.substr(0, end).find("*/", i + 2);
                i = close == std::string_view::npos ? end : close + 2;
            } else if (c == '/' && i + 1 < end && text_[i + 1] == '/') {
                return;  // the comment runs to the end of the macro
            } else if (c == '"' && i > begin && text_[i - 1] == 'R' && cpp_) {
                i = RawString(i, end);
            } else if (c == '"' || (c == '\'' && !DigitSeparator(i, begin))) {
                i = Quoted(i, end, c);
            } else {
                ++i;
            }
        }
    }

    // Sorts by first line, then last, and joins spans that overlap or touch: {3,5}, {6,7}, {9,9}
    // become {3,7}, {9,9}, the sorted, non-touching form KeepProtectedLines walks.
    std::vector<LineSpan> Merged() {
        std::sort(spans_.begin(), spans_.end(), [](const LineSpan& a, const LineSpan& b) {
            return a.first < b.first || (a.first == b.first && a.last < b.last);
        });
        std::vector<LineSpan> merged;
        for (const LineSpan& span : spans_) {
            if (!merged.empty() && span.first <= merged.back().last + 1) {
                merged.back().last = std::max(merged.back().last, span.last);
            } else {
                merged.push_back(span);
            }
        }
        return merged;
    }

  private:
    // True only in C++ mode and only when a byte precedes the quote within the macro.
    bool DigitSeparator(std::size_t i, std::size_t begin) const {
        if (!cpp_ || i == begin)
            return false;
        const char p = text_[i - 1];
        return (p >= '0' && p <= '9') || (p >= 'a' && p <= 'f') || (p >= 'A' && p <= 'F');
    }

    // A backslash skips two bytes, so an escaped quote does not close. An unclosed literal runs to
    // `end`, and the clamp keeps the close at `end` when the skip went past it. Returns the offset
    // after the closing quote.
    std::size_t Quoted(std::size_t open, std::size_t end, char quote) {
        std::size_t i = open + 1;
        while (i < end && text_[i] != quote)
            i += text_[i] == '\\' ? 2 : 1;
        const std::size_t close = std::min(i + 1, end);
        Inside(open, close);
        return close;
    }

    // The delimiter is what stands between the quote and '(': for R"xy(...)xy" the terminator is
    // `)xy"`. Without a '(' before `end` the rest of the macro is passed over; without the
    // terminator the literal runs to `end`.
    std::size_t RawString(std::size_t open, std::size_t end) {
        const std::size_t paren = text_.substr(0, end).find('(', open + 1);
        if (paren == std::string_view::npos)
            return end;
        const std::string terminator =
            ")" + std::string(text_.substr(open + 1, paren - open - 1)) + "\"";
        const std::size_t found = text_.substr(0, end).find(terminator, paren + 1);
        const std::size_t close = found == std::string_view::npos ? end : found + terminator.size();
        Inside(open, close);
        return close;
    }

    std::string_view text_;
    std::vector<std::size_t> starts_;
    bool cpp_;
    std::vector<LineSpan> spans_;
};

// Deleters so parsers and trees are freed by unique_ptr.
struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};

// This thread's parser for `language`, ready for a new text; null when the grammar does not suit
// the runtime. Parsers are kept per thread: making one costs more than parsing a short macro.
TSParser* ParserFor(Language language, const TSLanguage* tsLanguage) {
    // One parser per language per thread, made on first use. When the grammar is refused, the
    // parser is dropped and null is returned, so a later call tries again.
    thread_local std::array<std::unique_ptr<TSParser, ParserDeleter>, 12> parsers;
    auto& parser = parsers[static_cast<std::size_t>(language)];
    if (!parser) {
        parser.reset(ts_parser_new());
        if (!ts_parser_set_language(parser.get(), tsLanguage)) {
            parser.reset();
            return nullptr;
        }
    }
    // Clears any state left by this thread's previous parse before the new text.
    ts_parser_reset(parser.get());
    return parser.get();
}

}  // namespace

// The extension wins over the `#!` line: a .py file that starts with "#!/bin/bash" is Python.
Language LanguageFor(std::string_view path, std::string_view firstLine) {
    const Language byName = ByExtension(path);
    return byName != Language::None ? byName : ByShebang(firstLine);
}

// The names used in the problem messages below.
std::string_view LanguageName(Language language) {
    switch (language) {
        case Language::Shell:
            return "shell";
        case Language::Perl:
            return "perl";
        case Language::Ruby:
            return "ruby";
        case Language::Python:
            return "python";
        case Language::JavaScript:
            return "javascript";
        case Language::TypeScript:
            return "typescript";
        case Language::Tsx:
            return "tsx";
        case Language::Go:
            return "go";
        case Language::C:
            return "c";
        case Language::Cpp:
            return "c++";
        case Language::Rust:
            return "rust";
        case Language::None:
            break;
    }
    return "none";
}

// Spans are inclusive, so {3, 5} counts three lines.
std::size_t ProtectedLines::Count() const {
    std::size_t count = 0;
    for (const LineSpan& span : spans)
        count += span.last - span.first + 1;
    return count;
}

// No grammar or an empty text gives no spans and no problem.
ProtectedLines FindProtectedLines(Language language, std::string_view text) {
    ProtectedLines result;
    const Grammar& grammar = GrammarOf(language);
    if (grammar.load == nullptr || text.empty())
        return result;
    // The parser takes a 32-bit length, so a larger text is reported instead of being cut short.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        result.problem = "too large to find its literals (4 GiB or more)";
        return result;
    }
    const TSLanguage* tsLanguage = grammar.load();
    TSParser* const parser = ParserFor(language, tsLanguage);
    if (!parser) {
        result.problem = std::string("the ") + std::string(LanguageName(language)) +
                         " grammar does not suit the installed parser runtime";
        return result;
    }
    // A fresh parse with no previous tree to reuse.
    std::unique_ptr<TSTree, TreeDeleter> tree(ts_parser_parse_string(
        parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size())));
    if (!tree) {
        result.problem =
            std::string("the ") + std::string(LanguageName(language)) + " parser gave up on it";
        return result;
    }

    const std::vector<Kind>& kinds = KindsBySymbol(language, tsLanguage);
    // Only Language::Cpp enables the C++-only scans; C macros use plain quoting.
    SpanCollector collector(text, language == Language::Cpp);
    TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree.get()));
    // Depth first; a node that lies on one line has no descendant spanning lines, so its
    // children are passed over.
    for (;;) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        const std::size_t begin = ts_node_start_byte(node), end = ts_node_end_byte(node);
        const TSSymbol symbol = ts_node_symbol(node);
        // A symbol beyond the table is treated as Other. Literal nodes nested in literal nodes
        // each add their spans; Merged unions them.
        switch (symbol < kinds.size() ? kinds[symbol] : Kind::Other) {
            case Kind::Literal:
                collector.Inside(begin, end);
                break;
            case Kind::HeredocPart:
                collector.HeredocPart(begin, end);
                break;
            case Kind::MacroText:
                collector.MacroText(begin, end);
                break;
            case Kind::Other:
                break;
        }
        // A node on one line is skipped with its children, a node spanning lines is entered.
        const bool spansLines = end > begin && collector.LineAt(end - 1) > collector.LineAt(begin);
        if (spansLines && ts_tree_cursor_goto_first_child(&cursor))
            continue;
        bool moved = false;
        // Climbs until an ancestor has a next sibling; when the root is reached, goto_parent fails
        // and the walk ends.
        while (!(moved = ts_tree_cursor_goto_next_sibling(&cursor))) {
            if (!ts_tree_cursor_goto_parent(&cursor))
                break;
        }
        if (!moved)
            break;
    }
    // The cursor is freed here; the tree goes with its unique_ptr at return.
    ts_tree_cursor_delete(&cursor);
    result.spans = collector.Merged();
    return result;
}

// Exposes LineStarts, so callers count lines exactly as the spans do.
std::vector<std::size_t> LineStartsOf(std::string_view text) {
    return LineStarts(text);
}

// With no spans the converted text is returned as it is.
KeptLines KeepProtectedLines(std::string_view source, std::string_view converted,
                             const std::vector<LineSpan>& spans, bool openingLineEndsInside) {
    KeptLines result;
    if (spans.empty()) {
        result.text = converted;
        return result;
    }
    const std::vector<std::size_t> sourceStarts = LineStarts(source);
    const std::vector<std::size_t> convertedStarts = LineStarts(converted);
    const std::size_t sourceLines = source.empty() ? 0 : sourceStarts.size();
    std::size_t convertedLines = converted.empty() ? 0 : convertedStarts.size();
    // Trimming may take away a last line of nothing but blanks, and dropping the blank lines at
    // the end all of them; each pairs with an empty line.
    const std::size_t firstGone =
        convertedLines < sourceLines ? sourceStarts[convertedLines] : source.size();
    const bool blankLinesGone =
        sourceLines > convertedLines &&
        source.find_first_not_of(" \t\r\n", firstGone) == std::string_view::npos;
    // Any other difference in line count returns the unconverted source with a problem, as lines
    // can no longer be paired.
    if (sourceLines != convertedLines && !blankLinesGone) {
        result.text = source;
        result.problem = "the conversion gave " + std::to_string(convertedLines) + " lines for " +
                         std::to_string(sourceLines) +
                         ", so the lines inside literals cannot be put back";
        return result;
    }

    result.text.reserve(converted.size());
    std::size_t spanIndex = 0;
    for (std::size_t line = 0; line < sourceLines; ++line) {
        const bool present = line < convertedLines;
        const std::string_view after =
            present ? converted.substr(convertedStarts[line],
                                       LineLength(converted, convertedStarts[line]))
                    : std::string_view();
        // spanIndex only moves forward; this relies on the spans being sorted and not overlapping.
        while (spanIndex < spans.size() && spans[spanIndex].last < line)
            ++spanIndex;
        const bool isProtected = spanIndex < spans.size() && spans[spanIndex].first <= line;
        if (!isProtected) {
            // The line that opens a literal ends inside it (a heredoc's introducer, a string
            // continued by a backslash): its content is converted, its line end stays.
            const bool opensLiteral = openingLineEndsInside && spanIndex < spans.size() &&
                                      spans[spanIndex].first == line + 1;
            // Example: a source opening line ending in CR LF, converted to end in LF, gives the
            // converted content followed by the source's CR LF. For a line the conversion dropped,
            // `after` is empty and nothing is written.
            if (opensLiteral && present) {
                const std::string_view opening =
                    source.substr(sourceStarts[line], LineLength(source, sourceStarts[line]));
                const std::size_t sourceContent = opening.find_last_not_of("\r\n");
                const std::size_t content = after.find_last_not_of("\r\n");
                result.text += after.substr(0, content == std::string_view::npos ? 0 : content + 1);
                result.text +=
                    opening.substr(sourceContent == std::string_view::npos ? 0 : sourceContent + 1);
                continue;
            }
            result.text += after;
            continue;
        }
        const std::string_view before =
            source.substr(sourceStarts[line], LineLength(source, sourceStarts[line]));
        std::string_view added;
        // A line end the conversion gave the text's last line lies after every literal.
        const bool sourceEnded =
            !before.empty() && (before.back() == '\n' || before.back() == '\r');
        // Example: a protected last line "EOF" without a line end, converted to "EOF\n": the
        // source line is put back and the added "\n" appended after it.
        if (line + 1 == sourceLines && !sourceEnded) {
            const std::size_t content = after.find_last_not_of("\r\n");
            added = after.substr(content == std::string_view::npos ? 0 : content + 1);
        }
        result.text += before;
        result.text += added;
        // `kept` counts every protected line put back; `undone` counts those the conversion had
        // changed, judged by whether the restored line differs from the converted one.
        ++result.kept;
        if (before.size() + added.size() != after.size() ||
            after.substr(0, before.size()) != before) {
            ++result.undone;
        }
    }
    return result;
}

}  // namespace cli
