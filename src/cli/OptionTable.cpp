// The table of vyn-convert's options, and the options part of --help drawn from it.
#include "cli/OptionTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace cli {

namespace {

using A = OptionAction;
using V = OptionValue;
using S = OptionSection;

// The column where --help's descriptions start.
constexpr std::size_t kDescriptionColumn = 29;

// Each entry: names, letter, action, value, placeholder, choices, section, help.
// clang-format off
const std::vector<OptionEntry> kOptions = {
    {{"--to-spaces"}, 0, A::ToSpaces, V::None, "", {}, S::Conversion,
     "expand tabs into spaces (the default)"},
    {{"--to-tabs"}, 0, A::ToTabs, V::None, "", {}, S::Conversion,
     "compress runs of spaces that reach a tab stop into tabs"},
    {{"--tab-width"}, 'w', A::Width, V::Number, "N", {}, S::Conversion,
     "columns from one tab stop to the next, 2 to 8, or 1 to 32\n"
     "  by an editor's columns (default 8)"},
    {{"--tabs"}, 't', A::TabStops, V::Number, "LIST", {}, S::Conversion,
     "the same as --tab-width; by an editor's columns also a\n"
     "  list of stops, as GNU expand takes it: 4,8,12 (past\n"
     "  the last stop a tab is one space), 2,+4 (then every 4\n"
     "  columns) or 2,/4 (then every multiple of 4), each stop\n"
     "  at most 32 columns past the one before"},
    {{"--rules"}, 0, A::Rules, V::Choice, "", {"window", "editor"}, S::Conversion,
     "how columns count and what changes (default window)"},
    {{"--all"}, 'a', A::EditorRules, V::None, "", {}, S::Conversion, "the same as --rules=editor"},
    {{"--strip-excess"}, 0, A::StripExcess, V::None, "", {}, S::Conversion,
     "with --to-spaces: shorten every run of spaces to one"},
    {{"--truncate-trailing"}, 0, A::TruncateTrailing, V::None, "", {}, S::Conversion,
     "with --to-tabs: keep at most one space of a run that\n"
     "  does not become a tab"},
    {{"--leading-only"}, 0, A::LeadingOnly, V::None, "", {}, S::Conversion,
     "change only each line's indentation, by an editor's\n"
     "  columns: --to-spaces writes its width in spaces,\n"
     "  --to-tabs in tabs and then spaces for the rest"},
    {{"--initial", "--first-only"}, 0, A::LeadingOnly, V::None, "", {}, S::Conversion,
     "the same as --leading-only"},
    {{"--from-width"}, 0, A::FromWidth, V::Number, "M", {}, S::Conversion,
     "with --leading-only: the indentation was made with width M;\n"
     "  each full M columns becomes N, a remainder stays"},
    {{"--trim-trailing"}, 0, A::TrimTrailing, V::None, "", {}, S::Conversion,
     "remove spaces and tabs before each line end and at the end"},
    {{"--eol"}, 0, A::LineEnds, V::Choice, "", {"lf", "crlf", "cr", "keep"}, S::Conversion,
     "write every line end as LF, CR LF or CR (default keep); a\n"
     "  lone CR counts as a line end"},
    {{"--final-newline"}, 0, A::FinalNewline, V::Choice, "", {"add", "remove", "single", "keep"},
     S::Conversion,
     "\nadd: end a non-empty text that has no line end with one\n"
     "  (in the --eol form, else LF); remove: take away the\n"
     "  line ends at the text's very end; single: end with\n"
     "  exactly one line end, the blank lines at the end gone\n"
     "  (default keep)"},
    {{"--in-place"}, 'i', A::InPlace, V::None, "", {}, S::Conversion,
     "replace each FILE with its converted text; a file that\n"
     "  cannot be written whole, that changed meanwhile, or that\n"
     "  may not be written is left as it was; hard links are split;\n"
     "  a file whose owner cannot be kept is refused"},
    {{"--allow-owner-change"}, 0, A::AllowOwnerChange, V::None, "", {}, S::Conversion,
     "with --in-place: replace a file whose owner cannot be kept\n"
     "  (another user's file that the caller may write); it\n"
     "  becomes the caller's, and a group that cannot be kept\n"
     "  loses its extra access"},
    {{"--check"}, 0, A::Check, V::None, "", {}, S::Conversion,
     "write nothing; list the files that would change"},
    {{"--format"}, 0, A::Format, V::Choice, "FORMAT",
     {"names", "gcc", "github", "json", "sarif", "checkstyle", "codeclimate"}, S::Conversion,
     "with --check: names (the default); gcc, github or json,\n"
     "  one row for each line that would change; or sarif\n"
     "  (SARIF 2.1.0, with a fix for each line), checkstyle\n"
     "  (XML) or codeclimate (a JSON array of findings), one\n"
     "  document for the whole run, e.g. checkstyle's\n"
     "  <error line=\"12\" column=\"1\" severity=\"warning\"\n"
     "  message=\"tab in indentation\" source=\"vyn-convert.indent\"/>"},
    {{"--zero"}, 'z', A::Zero, V::None, "", {}, S::Conversion,
     "with --check --format=names: end each name with a zero byte"},
    {{"--diff"}, 0, A::Diff, V::None, "", {}, S::Conversion,
     "write nothing; show a unified diff of each file that\n"
     "  would change, for patch or git apply"},
    {{"--changed-since"}, 0, A::ChangedSince, V::Text, "REV", {}, S::Conversion,
     "with --in-place, --check or --diff: only the lines added\n"
     "  or changed since REV (staged, unstaged and untracked\n"
     "  alike), e.g. HEAD or origin/main"},
    {{"--jobs"}, 'j', A::Jobs, V::Number, "N", {}, S::Conversion,
     "convert up to N files at once (default: one per core);\n"
     "  a single large file to standard output is shared\n"
     "  among up to N cores"},
    {{"--quiet"}, 'q', A::Quiet, V::None, "", {}, S::Conversion,
     "show no progress and, with --check or --diff, list\n"
     "  nothing and print no summary"},
    {{"--verbose"}, 0, A::Verbose, V::None, "", {}, S::Conversion,
     "with --in-place: name each file replaced, and say when\n"
     "  a file's other hard links keep the old text; in a walk,\n"
     "  name each file passed over or left partly alone, and why"},
    {{"--no-ignore"}, 0, A::NoIgnore, V::None, "", {}, S::Folders,
     "also take what git ignores (.gitignore at every level,\n"
     "  .git/info/exclude, the global excludes file)"},
    {{"--exclude"}, 0, A::Exclude, V::Path, "GLOB", {}, S::Folders,
     "leave out files and folders whose path below the argument\n"
     "  matches GLOB (a GLOB without '/' also matches a base name)"},
    {{"--include"}, 0, A::Include, V::Path, "GLOB", {}, S::Folders,
     "take only files that match GLOB; both may be repeated"},
    {{"--no-default-excludes"}, 0, A::NoDefaultExcludes, V::None, "", {}, S::Folders,
     "convert also what is left alone by default: the\n"
     "  indentation of make files by any name, .gitmodules\n"
     "  and *.tsv; patches (*.patch, *.diff); and in a walk,\n"
     "  test data (testdata/, fixture/, fixtures/,\n"
     "  __snapshots__/, *.snap, *.expected, *.golden), lock\n"
     "  files, *.min.js, *.min.css, *.map"},
    {{"--files0-from"}, 0, A::FilesFrom, V::Path, "FILE", {}, S::Folders,
     "convert the files named in FILE (- for standard input),\n"
     "  each name ending with a zero byte, e.g. from git diff -z"},
    {{"--editorconfig"}, 0, A::EditorConfig, V::None, "", {}, S::ProjectRules,
     "take each file's options from its .editorconfig files:\n"
     "  indent_style gives --to-spaces or --to-tabs with\n"
     "  --leading-only, tab_width or indent_size the width,\n"
     "  trim_trailing_whitespace, end_of_line and\n"
     "  insert_final_newline the line hygiene; a file without\n"
     "  indent_style keeps its indentation, a file no section\n"
     "  matches is left alone; options given here win"},
    {{"--print-config"}, 0, A::PrintConfig, V::Path, "PATH", {}, S::ProjectRules,
     "show the settings PATH gets, where each came from, and\n"
     "  the options they mean, then exit"},
    {{"--infer-config"}, 0, A::InferConfig, V::None, "", {}, S::ProjectRules,
     "print an .editorconfig that describes what the files\n"
     "  already do, found as --check finds them (no FILE: .):\n"
     "  the settings that 80% of the files follow, for all\n"
     "  files and for each extension, each with the share of\n"
     "  files that follow it; a file's first 4 MiB are read"},
    {{"--completion"}, 0, A::Completion, V::Choice, "", {"bash", "zsh", "fish"}, S::ProjectRules,
     "\nwrite the completion script of vyn-convert for this shell and exit"},
    {{"--help"}, 0, A::Help, V::None, "", {}, S::ProjectRules, "display this help and exit"},
    {{"--version"}, 0, A::Version, V::None, "", {}, S::ProjectRules,
     "output version information and exit"},
};
// clang-format on

std::string ShownValue(const OptionEntry& entry) {
    // The placeholder wins when one is set, so --format shows FORMAT rather than its seven
    // choices; otherwise the choices are joined, e.g. --eol gives "lf|crlf|cr|keep", and an entry
    // with neither gives an empty string.
    if (!entry.placeholder.empty())
        return entry.placeholder;
    std::string joined;
    // The '|' goes before a choice only once something is joined, so the result neither starts nor
    // ends with one.
    for (const auto& choice : entry.choices)
        joined += (joined.empty() ? "" : "|") + choice;
    return joined;
}

// "  -w, --tab-width=N" or "      --initial, --first-only": the option as --help names it.
std::string Tag(const OptionEntry& entry) {
    // Both prefixes are six columns wide ("  -w, " and six spaces), so the long names line up
    // whether or not an entry has a letter.
    std::string tag = entry.letter ? std::string("  -") + entry.letter + ", " : "      ";
    // Several names are joined by ", ", and the value is added once, after the last name: "
    // --initial, --first-only".
    for (std::size_t i = 0; i < entry.names.size(); ++i)
        tag += (i ? ", " : "") + entry.names[i];
    // e.g. "      --eol=lf|crlf|cr|keep"; an option without a value gets no '='.
    if (entry.TakesValue())
        tag += "=" + ShownValue(entry);
    return tag;
}

// Prints the action as its enum number, since the table holds no name for an action it lacks, then
// aborts; in this file it is reached from EntryFor and LetterWord.
[[noreturn]] void WrongWord(OptionAction action, std::string_view value, const char* why) {
    // The "%.*s" form with the view's size prints exactly its bytes, as a string_view need not end
    // with a zero byte.
    std::fprintf(stderr, "vyn-convert: internal error: option %d with value '%.*s': %s\n",
                 static_cast<int>(action), static_cast<int>(value.size()), value.data(), why);
    std::abort();
}

// The entry of `action`, with `value` checked against what it takes.
const OptionEntry& EntryFor(OptionAction action, std::string_view value) {
    // find_if stops at the first entry with this action, so LeadingOnly gives --leading-only,
    // which the table lists before --initial.
    const auto entry = std::find_if(kOptions.begin(), kOptions.end(),
                                    [&](const OptionEntry& e) { return e.action == action; });
    if (entry == kOptions.end())
        WrongWord(action, value, "no such option in the table");
    // An empty value is one ("--exclude=" as given); only a letter cannot carry it.
    if (!entry->TakesValue() && !value.empty())
        WrongWord(action, value, "takes no value");
    // A Choice value must equal one of the listed choices exactly; Number, Path and Text values
    // are not checked here, as that is left to the parser.
    if (entry->value == V::Choice &&
        std::find(entry->choices.begin(), entry->choices.end(), value) == entry->choices.end())
        WrongWord(action, value, "not one of its values");
    return *entry;
}

}  // namespace

// e.g. (Width, "4") gives "--tab-width=4" and (InPlace) gives "--in-place"; an option that takes a
// value always gets '=', so an empty value gives "--exclude=".
std::string OptionWord(OptionAction action, std::string_view value) {
    const OptionEntry& entry = EntryFor(action, value);
    return entry.names.front() + (entry.TakesValue() ? "=" + std::string(value) : "");
}

// Reuses EntryFor's checks, then adds the two that only the letter form has.
std::string LetterWord(OptionAction action, std::string_view value) {
    const OptionEntry& entry = EntryFor(action, value);
    if (!entry.letter)
        WrongWord(action, value, "has no letter");
    if (entry.TakesValue() && value.empty())  // "-w" alone would take the next word as its value
        WrongWord(action, value, "its value is missing");
    // The value follows the letter with nothing between, e.g. (Width, "4") gives "-w4", so the
    // result is a single word.
    return std::string("-") + entry.letter + std::string(value);
}

const std::vector<OptionEntry>& Options() {
    return kOptions;
}

// Every name of every entry is compared, so the alias "--first-only" finds the same entry as
// --leading-only; the comparison is exact, so the name must come without its "=value".
const OptionEntry* FindLongOption(const std::string& name) {
    for (const auto& entry : kOptions) {
        for (const auto& known : entry.names) {
            if (known == name)
                return &entry;
        }
    }
    return nullptr;
}

const OptionEntry* FindShortOption(char letter) {
    for (const auto& entry : kOptions) {
        // The letter test keeps a 0 argument from matching the many entries whose letter is 0,
        // meaning none.
        if (letter && entry.letter == letter)
            return &entry;
    }
    return nullptr;
}

// Entries come out in table order; each help text is split at its '\n's, its first line going
// beside the tag and the rest below it.
std::string OptionHelp(OptionSection section) {
    std::string text;
    for (const auto& entry : kOptions) {
        if (entry.section != section || entry.help.empty())
            continue;
        const std::string tag = Tag(entry);
        std::istringstream lines(entry.help);
        std::string line;
        std::getline(lines, line);
        // A help text that starts with '\n' (--final-newline, --completion) has a tag too long to
        // share a line, e.g. "      --completion=bash|zsh|fish" is 34 columns, past column 29.
        if (line.empty()) {  // the description starts below a long tag
            text += tag + "\n";
            std::getline(lines, line);
            // The line after the empty first one is the real first line of the description,
            // started at the description column.
            text += std::string(kDescriptionColumn, ' ') + line + "\n";
        } else {
            // A tag that leaves at least two spaces before column 29 is padded to it, e.g. "  -w,
            // --tab-width=N" is 19 columns, giving a gap of 10; a longer tag gets just two, so "
            // --eol=lf|crlf|cr|keep", 27 columns, also ends at 29, and one of 28 or more pushes
            // its description further right.
            const std::size_t gap =
                tag.size() + 2 < kDescriptionColumn ? kDescriptionColumn - tag.size() : 2;
            text += tag + std::string(gap, ' ') + line + "\n";
        }
        // Further lines start at column 29 as written; those the table writes with two leading
        // spaces thus sit at column 31, under their first line's text.
        while (std::getline(lines, line))
            text += std::string(kDescriptionColumn, ' ') + line + "\n";
    }
    // Empty when no entry of the section has help text.
    return text;
}

}  // namespace cli
