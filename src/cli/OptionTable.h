// vyn-convert's options, each once: its long names, its letter, whether it takes a value and how
// --help shows that value, the values it allows when they are a fixed set, and its help lines.
// The parser, the options part of --help and the shell completions are all read from here, so
// an option named in one of them is named in all; so are the options vyn-convert itself writes
// (the command the --check summary suggests, --print-config's options), which are asked for by
// action. What an option does, and how its value is checked, is left to the parser
// (CommandLine.cpp), which switches on the action named here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What the parser does with an option; several entries may share one (--leading-only and
// --initial), and the first of them is the one vyn-convert writes.
enum class OptionAction {
    Help,
    Version,
    Completion,
    ToSpaces,
    ToTabs,
    Width,
    TabStops,  // the same as Width to the parser; its own so that a list is written with -t
    Rules,
    EditorRules,
    StripExcess,
    TruncateTrailing,
    LeadingOnly,
    FromWidth,
    TrimTrailing,
    LineEnds,
    FinalNewline,
    InPlace,
    AllowOwnerChange,
    Check,
    Format,
    Zero,
    Diff,
    ChangedSince,
    Jobs,
    Quiet,
    Verbose,
    NoIgnore,
    Exclude,
    Include,
    NoDefaultExcludes,
    FilesFrom,
    EditorConfig,
    PrintConfig,
    InferConfig,
};

// What a value is, for a shell that completes it: nothing to offer, one of a fixed set, or a path.
enum class OptionValue { None, Number, Choice, Path, Text };

// Where --help lists an option.
enum class OptionSection { Conversion, Folders, ProjectRules };

struct OptionEntry {
    std::vector<std::string> names;  // long names, "--" included; the first is the main one
    char letter = 0;                 // the short option, 0 for none
    OptionAction action;
    OptionValue value = OptionValue::None;
    std::string placeholder;  // the value as --help shows it; a choice's values joined by |
    std::vector<std::string> choices;  // the values of an option with a fixed set
    OptionSection section = OptionSection::Conversion;
    // The description: its first line beside the option (on the next line when the text starts
    // with a line end), each further line below it as written. Empty: not listed by --help.
    std::string help;

    bool TakesValue() const { return value != OptionValue::None; }
};

// Every option, in the order --help lists them.
const std::vector<OptionEntry>& Options();

// The entry with this long name ("--tabs") or letter; nullptr when there is none.
const OptionEntry* FindLongOption(const std::string& name);
const OptionEntry* FindShortOption(char letter);

// The help lines of the options of one section, each ending with a line end.
std::string OptionHelp(OptionSection section);

// One option as vyn-convert writes it on a command line it shows: the main long name of the
// first entry with this action, and its value after '=' ("--to-tabs", "--eol=crlf"). The name
// comes from the table alone, so a word the parser would not read back cannot be written: an
// action without an entry, a value for an option that takes none, or a value outside an
// option's fixed set is a fault of the program, and aborts it.
std::string OptionWord(OptionAction action, std::string_view value = {});
// The same by the entry's letter, the value attached ("-w4", "-i"); aborts when it has no letter,
// or takes a value and `value` is empty.
std::string LetterWord(OptionAction action, std::string_view value = {});

}  // namespace cli
