// Reads vyn-convert's arguments: long options (--name, --name=value, --name value), short
// options (-i, -w4, -w 4, grouped -iq), "--" to end options and "-" for standard input. Options
// and files may come in any order. Checks the combinations that make sense together.
#include "cli/CommandLine.h"

#include "VynVersion.h"
#include "cli/OptionTable.h"
#include "cli/TabStopList.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace cli {

using engine::ColumnRules;
using engine::ConversionDirection;
using engine::HygieneOptions;
using engine::LineEndForm;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using engine::TextOptions;

namespace {

// Put in front of every usage error, so that each message names the program.
constexpr const char* kProgram = "vyn-convert: ";

// Accepts only a whole unsigned decimal with nothing after it: "4" gives 4, while "", "4x", " 4",
// "+4", "-1" and a value past unsigned's range give nullopt.
std::optional<unsigned> ParseNumber(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

// One pass over the arguments fills line_. A failure, or a request for help, the version or a
// completion script, moves line_.action away from Convert, which ends the pass. The combinations
// are checked only after a pass that ran to the end.
class Parser {
  public:
    explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    CommandLine Parse() {
        // index_ is a member so that TakeValue can step past an argument it consumes as a value.
        for (index_ = 0; index_ < arguments_.size() && !Stopped(); ++index_) {
            const std::string& argument = arguments_[index_];
            // A lone "-", an empty argument, anything not starting with '-' and everything after
            // "--" is a file name, so "-" still means standard input after "--".
            if (endOfOptions_ || argument == "-" || argument.empty() || argument[0] != '-') {
                line_.files.push_back(argument);
            } else if (argument == "--") {
                endOfOptions_ = true;
            } else if (argument.compare(0, 2, "--") == 0) {
                ParseLong(argument);
            } else {
                ParseShortGroup(argument);
            }
        }
        // The first failure or stop decides the result: in "--help --bad" the second argument is
        // never looked at, and in "--bad --help" the failure's message stays.
        if (!Stopped())
            CheckCombinations();
        return line_;
    }

  private:
    bool Stopped() const { return line_.action != CommandAction::Convert; }

    // Setting UsageError makes Stopped() true, so the loops end and no later step replaces this
    // message.
    void Fail(const std::string& message) {
        line_.action = CommandAction::UsageError;
        line_.usageError = kProgram + message;
    }

    // The value of an option that takes one: attached (`inline`) or the next argument.
    std::optional<std::string> TakeValue(const std::optional<std::string>& attached,
                                         const std::string& shownName) {
        // An attached value is used even when empty: "--width=" gives "" rather than the next
        // argument.
        if (attached)
            return attached;
        // The next argument is taken whole, even if it starts with '-', and index_ moves past it
        // so the main loop does not read it again.
        if (index_ + 1 < arguments_.size())
            return arguments_[++index_];
        Fail("option '" + shownName + "' requires an argument");
        return std::nullopt;
    }

    // The width's range, and whether a list of stops may stand in its place, depend on the rule
    // set, which may come later on the line: the value is checked once all options are read.
    void SetWidth(const std::string& value) {
        // Only the text is kept, and a later width replaces an earlier one; CheckWidth reads it
        // once the rules are known.
        widthText_ = value;
        line_.given.width = true;
    }

    // --leading-only counts columns as the editor rules do, even without --rules=editor.
    bool EditorColumns() const { return line_.leadingOnly || line_.rules == ColumnRules::Editor; }

    void CheckWidth() {
        if (!widthText_)
            return;
        const bool editor = EditorColumns();
        std::optional<unsigned> width = ParseNumber(*widthText_);
        // Only a value shaped like a list is read as one; anything else is a wrong width.
        const bool listShaped = widthText_->find_first_of(", \t+/") != std::string::npos;
        // "4" parses straight away; "4,8,12" fails as a number but is list-shaped and goes to
        // ParseTabStopValue; "4x" is neither, so it reaches the range check below and fails there.
        if (!width && listShaped) {
            const TabStopValue value = ParseTabStopValue(*widthText_);
            if (!value.error.empty()) {
                Fail(value.error);
                return;
            }
            // With no single width from the list, the stops are kept as a list, which only editor
            // columns without --from-width accept.
            if (!value.width) {
                if (!editor) {
                    Fail("tab stop lists such as '" + *widthText_ +
                         "' need --rules=editor or --leading-only; the window's rules take one "
                         "width");
                } else if (line_.fromWidth) {
                    Fail("--from-width needs one tab width, not a list of stops");
                } else {
                    line_.tabStops = value.list;
                }
                return;
            }
            // A list that gives one width is then range-checked like a plain number.
            width = value.width;
        }
        // Editor columns allow 1 to 32, the window's rules 2 to 8: "-w 1" fails with "must be 2 to
        // 8" unless --rules=editor or --leading-only is given.
        const unsigned low = editor ? 1 : 2, high = editor ? 32 : 8;
        if (!width || *width < low || *width > high) {
            Fail("invalid tab width '" + *widthText_ + "' (must be " + std::to_string(low) +
                 " to " + std::to_string(high) +
                 (line_.leadingOnly ? " with --leading-only)"
                  : editor          ? " with --rules=editor)"
                                    : ")"));
            return;
        }
        line_.options.tabWidth = static_cast<std::uint8_t>(*width);
    }

    // Repeating the same value is accepted; the option that means editor rules comes through here
    // as "editor", so it clashes with an explicit window value.
    void SetRules(const std::string& value) {
        if (value != "window" && value != "editor") {
            Fail("invalid --rules '" + value + "' (must be window or editor)");
            return;
        }
        const ColumnRules rules = value == "editor" ? ColumnRules::Editor : ColumnRules::Window;
        if (line_.given.rules && line_.rules != rules) {
            Fail("--rules=window and --rules=editor cannot be used together");
            return;
        }
        line_.given.rules = true;
        line_.rules = rules;
    }

    // Only the range is checked here; that it needs --leading-only is checked with the other
    // combinations. A stored value is never 0, so a non-zero fromWidth means the option was given.
    void SetFromWidth(const std::string& value) {
        const auto width = ParseNumber(value);
        if (!width || *width < 1 || *width > 32) {
            Fail("invalid --from-width '" + value + "' (must be 1 to 32)");
            return;
        }
        line_.fromWidth = static_cast<std::uint8_t>(*width);
    }

    // Each value sets one LineEndForm, and a later --eol replaces an earlier one.
    void SetLineEnds(const std::string& value) {
        line_.given.eol = true;
        if (value == "lf") {
            line_.hygiene.lineEnds = LineEndForm::Lf;
        } else if (value == "crlf") {
            line_.hygiene.lineEnds = LineEndForm::CrLf;
        } else if (value == "cr") {
            line_.hygiene.lineEnds = LineEndForm::Cr;
        } else if (value == "keep") {
            line_.hygiene.lineEnds = LineEndForm::Keep;
        } else {
            Fail("invalid --eol '" + value + "' (must be lf, crlf, cr or keep)");
        }
    }

    void SetFinalNewline(const std::string& value) {
        line_.given.finalNewline = true;
        HygieneOptions& hygiene = line_.hygiene;
        // The four values map onto three flags: add sets only addFinalNewline, single also sets
        // dropBlankLinesAtEnd, remove sets only removeFinalLineEnds, keep clears all three.
        // FinalNewlineValue reads them back the same way.
        if (value == "add" || value == "keep" || value == "remove" || value == "single") {
            hygiene.addFinalNewline = value == "add" || value == "single";
            hygiene.removeFinalLineEnds = value == "remove";
            hygiene.dropBlankLinesAtEnd = value == "single";
        } else {
            Fail("invalid --final-newline '" + value + "' (must be add, remove, single or keep)");
        }
    }

    // formatGiven_ is kept apart from line_.format, so even "--format=names" counts as given and
    // so needs --check.
    void SetFormat(const std::string& value) {
        static const std::pair<const char*, FindingFormat> kFormats[] = {
            {"names", FindingFormat::Names},
            {"gcc", FindingFormat::Gcc},
            {"github", FindingFormat::Github},
            {"json", FindingFormat::Json},
            {"sarif", FindingFormat::Sarif},
            {"checkstyle", FindingFormat::Checkstyle},
            {"codeclimate", FindingFormat::CodeClimate}};
        for (const auto& [name, format] : kFormats) {
            if (value == name) {
                line_.format = format;
                formatGiven_ = true;
                return;
            }
        }
        Fail("invalid --format '" + value +
             "' (must be names, gcc, github, json, sarif, checkstyle or "
             "codeclimate)");
    }

    // Values outside 1 to 1024, or not a plain number, fail.
    void SetJobs(const std::string& value) {
        const auto jobs = ParseNumber(value);
        if (!jobs || *jobs < 1 || *jobs > 1024) {
            Fail("invalid number of jobs '" + value + "' (must be 1 to 1024)");
            return;
        }
        line_.jobs = *jobs;
    }

    // Choosing a shell also sets the action to PrintCompletion, which ends the pass at once.
    void SetCompletion(const std::string& value) {
        if (value != "bash" && value != "zsh" && value != "fish") {
            Fail("invalid --completion '" + value + "' (must be bash, zsh or fish)");
            return;
        }
        line_.action = CommandAction::PrintCompletion;
        line_.completionShell = value;
    }

    // Giving the same mode twice is accepted. On a clash, min and max order the two by their enum
    // value, so the message is the same whichever came first.
    void SetMode(OutputMode mode) {
        if (modeGiven_ && line_.mode != mode) {
            // Named in one order whatever order they came in.
            static const char* const kNames[] = {"", "--in-place", "--check", "--diff"};
            const auto first = std::min(line_.mode, mode), second = std::max(line_.mode, mode);
            Fail(std::string(kNames[static_cast<int>(first)]) + " and " +
                 kNames[static_cast<int>(second)] + " cannot be used together");
            return;
        }
        modeGiven_ = true;
        line_.mode = mode;
    }

    // Repeating the same direction is accepted; only opposite directions clash.
    void SetDirection(ConversionDirection direction) {
        if (directionGiven_ && line_.options.direction != direction) {
            Fail("--to-spaces and --to-tabs cannot be used together");
            return;
        }
        directionGiven_ = true;
        line_.given.direction = true;
        line_.options.direction = direction;
    }

    // Options and their values are found in the table (OptionTable.h); what each does is here.
    void ParseLong(const std::string& argument) {
        // The name is everything before the first '=': "--width=4" gives the name "--width" and
        // the value "4".
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string::npos)
            attached = argument.substr(equals + 1);

        const OptionEntry* option = FindLongOption(name);
        // An '=' on a name that is unknown or takes no value gives the "doesn't allow an argument"
        // message, so "--bogus=1" is reported that way rather than as unrecognized.
        if (attached && !(option && option->TakesValue())) {
            Fail("option '" + name + "' doesn't allow an argument");
        } else if (!option) {
            Fail("unrecognized option '" + argument + "'");
        } else {
            Apply(*option, attached, name);
        }
    }

    // Letters apply left to right: "-iq" applies both, "-w4" takes "4", "-iw4" applies -i and then
    // -w with "4", and a trailing "-w" takes the next argument.
    void ParseShortGroup(const std::string& argument) {
        for (std::size_t at = 1; at < argument.size() && !Stopped(); ++at) {
            const char letter = argument[at];
            const OptionEntry* option = FindShortOption(letter);
            if (!option) {
                Fail(std::string("invalid option -- '") + letter + "'");
            } else if (option->TakesValue()) {
                std::optional<std::string> attached;
                if (at + 1 < argument.size())
                    attached = argument.substr(at + 1);
                Apply(*option, attached, std::string("-") + letter);
                return;  // the rest of the group was the value
            } else {
                Apply(*option, std::nullopt, std::string("-") + letter);
            }
        }
    }

    // `shownName` is the option as given, for the message when its value is missing.
    void Apply(const OptionEntry& option, const std::optional<std::string>& attached,
               const std::string& shownName) {
        std::string value;
        if (option.TakesValue()) {
            auto taken = TakeValue(attached, shownName);
            if (!taken)
                return;
            value = *taken;
        }
        // The first option that --infer-config cannot take is remembered whether it comes before
        // or after --infer-config, because the check runs only once every argument is read.
        if (notWithInferConfig_.empty() && !WorksWithInferConfig(option.action))
            notWithInferConfig_ = shownName;
        switch (option.action) {
            case OptionAction::Help:
                line_.action = CommandAction::ShowHelp;
                break;
            case OptionAction::Version:
                line_.action = CommandAction::ShowVersion;
                break;
            case OptionAction::Completion:
                SetCompletion(value);
                break;
            case OptionAction::ToSpaces:
                SetDirection(TabsToSpaces);
                break;
            case OptionAction::ToTabs:
                SetDirection(SpacesToTabs);
                break;
            case OptionAction::Width:
            case OptionAction::TabStops:
                SetWidth(value);
                break;
            case OptionAction::Rules:
                SetRules(value);
                break;
            case OptionAction::EditorRules:
                SetRules("editor");
                break;
            case OptionAction::StripExcess:
                line_.options.stripExcessSpacing = 1;
                break;
            case OptionAction::TruncateTrailing:
                line_.options.truncateTrailingSpaces = 1;
                break;
            case OptionAction::LeadingOnly:
                line_.leadingOnly = true;
                line_.given.leadingOnly = true;
                break;
            case OptionAction::FromWidth:
                SetFromWidth(value);
                break;
            case OptionAction::TrimTrailing:
                line_.hygiene.trimTrailing = true;
                line_.given.trim = true;
                break;
            case OptionAction::LineEnds:
                SetLineEnds(value);
                break;
            case OptionAction::FinalNewline:
                SetFinalNewline(value);
                break;
            case OptionAction::InPlace:
                SetMode(OutputMode::InPlace);
                break;
            case OptionAction::AllowOwnerChange:
                line_.allowOwnerChange = true;
                break;
            case OptionAction::Check:
                SetMode(OutputMode::Check);
                break;
            case OptionAction::Format:
                SetFormat(value);
                break;
            case OptionAction::Zero:
                line_.nulSeparated = true;
                break;
            case OptionAction::Diff:
                SetMode(OutputMode::Diff);
                break;
            case OptionAction::ChangedSince:
                // An empty value, as from "--changed-since=", fails the pass.
                if (value.empty())
                    Fail("--changed-since needs a revision, such as HEAD or origin/main");
                line_.changedSince = value;
                break;
            case OptionAction::Jobs:
                SetJobs(value);
                break;
            case OptionAction::Quiet:
                line_.quiet = true;
                break;
            case OptionAction::Verbose:
                line_.verbose = true;
                break;
            case OptionAction::NoIgnore:
                line_.noIgnore = true;
                break;
            case OptionAction::Exclude:
                // Excludes and includes gather in order, and repeats are kept.
                line_.excludes.push_back(value);
                break;
            case OptionAction::Include:
                line_.includes.push_back(value);
                break;
            case OptionAction::NoDefaultExcludes:
                line_.noDefaultExcludes = true;
                break;
            case OptionAction::FilesFrom:
                if (value.empty())
                    Fail("--files0-from needs a file name, or - for standard input");
                line_.filesFrom = value;
                break;
            case OptionAction::EditorConfig:
                line_.editorConfig = true;
                break;
            case OptionAction::PrintConfig:
                // The value is only stored; the action becomes PrintConfig after the combination
                // checks pass.
                line_.printConfig = value;
                break;
            case OptionAction::InferConfig:
                line_.inferConfig = true;
                break;
        }
    }

    // --infer-config describes the files as they are: it converts nothing and follows no
    // project rules, so it takes only the options that choose the files and the run's manner.
    static bool WorksWithInferConfig(OptionAction action) {
        switch (action) {
            case OptionAction::Help:
            case OptionAction::Version:
            case OptionAction::Completion:
            case OptionAction::InferConfig:
            case OptionAction::Jobs:
            case OptionAction::Quiet:
            case OptionAction::Verbose:
            case OptionAction::NoIgnore:
            case OptionAction::Exclude:
            case OptionAction::Include:
            case OptionAction::NoDefaultExcludes:
            case OptionAction::FilesFrom:
                return true;
            default:
                return false;
        }
    }

    // The checks run in this order and the first that fails gives the message. With neither file
    // names nor --files0-from, the current folder "." is described.
    void CheckInferConfig() {
        if (!notWithInferConfig_.empty()) {
            Fail("--infer-config and " + notWithInferConfig_ + " cannot be used together");
        } else if (!line_.filesFrom.empty() && !line_.files.empty()) {
            Fail("file names cannot be given with --files0-from");
        } else if (std::find(line_.files.begin(), line_.files.end(), "-") != line_.files.end()) {
            Fail("--infer-config reads files and folders, not standard input");
        } else {
            if (line_.files.empty() && line_.filesFrom.empty())
                line_.files.push_back(".");
            line_.action = CommandAction::InferConfig;
        }
    }

    // Rules are tried in order and only the first that fails is reported. --infer-config takes its
    // own path, skipping the width and every other check below.
    void CheckCombinations() {
        if (line_.inferConfig) {
            CheckInferConfig();
            return;
        }
        // Read before CheckWidth; CheckWidth does not change the direction, so the order between
        // them does not matter.
        const bool toTabs = line_.options.direction == SpacesToTabs;
        // A bad width stops the pass before any combination rule is tried.
        CheckWidth();
        if (Stopped()) {
            return;
        } else if (line_.leadingOnly && line_.given.rules && line_.rules == ColumnRules::Window) {
            Fail(
                "--leading-only counts columns as an editor does; it cannot be used with "
                "--rules=window");
        } else if (EditorColumns() &&
                   (line_.options.stripExcessSpacing || line_.options.truncateTrailingSpaces)) {
            // When both check-box options are given, the message names --strip-excess.
            Fail(std::string(line_.options.stripExcessSpacing ? "--strip-excess"
                                                              : "--truncate-trailing") +
                 " cannot be used with " +
                 (line_.leadingOnly ? "--leading-only" : "--rules=editor"));
        } else if (line_.fromWidth && !line_.leadingOnly) {
            Fail("--from-width works only with --leading-only");
        } else if (formatGiven_ && line_.mode != OutputMode::Check) {
            Fail("--format works only with --check");
        } else if (line_.nulSeparated &&
                   (line_.mode != OutputMode::Check || line_.format != FindingFormat::Names)) {
            Fail("--zero works only with --check --format=names");
        } else if (line_.options.stripExcessSpacing && toTabs) {
            Fail("--strip-excess works only with --to-spaces");
        } else if (line_.options.truncateTrailingSpaces && !toTabs) {
            Fail("--truncate-trailing works only with --to-tabs");
        } else if (line_.allowOwnerChange && line_.mode != OutputMode::InPlace) {
            Fail("--allow-owner-change works only with --in-place");
        } else if (!line_.changedSince.empty() && line_.mode == OutputMode::StandardOutput) {
            Fail("--changed-since works only with --in-place, --check or --diff");
        }
        if (Stopped())
            return;
        // Printing the configuration takes precedence over the file rules: it needs no file names
        // and gets no default "-".
        if (!line_.printConfig.empty()) {
            line_.action = CommandAction::PrintConfig;
            return;
        }
        // With --files0-from, names on the line are refused and no default file is added.
        if (!line_.filesFrom.empty()) {
            if (!line_.files.empty()) {
                Fail("file names cannot be given with --files0-from");
                return;
            }
            return;  // the names are read when the run starts
        }
        // With no file named, standard input is read.
        if (line_.files.empty())
            line_.files.push_back("-");
        // The default "-" added just above counts too, so "-i" with no file fails here.
        if (line_.mode == OutputMode::InPlace) {
            for (const auto& file : line_.files) {
                if (file == "-") {
                    Fail("--in-place cannot rewrite standard input");
                    return;
                }
            }
        }
    }

    // Held by reference: the vector must outlive the Parser, as it does within ParseCommandLine's
    // one expression.
    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
    CommandLine line_;
    bool endOfOptions_ = false;
    bool modeGiven_ = false;
    bool directionGiven_ = false;
    bool formatGiven_ = false;
    std::string notWithInferConfig_;  // the first option given that --infer-config cannot take
    // Set by SetWidth, and checked by CheckWidth once the rules are known.
    std::optional<std::string> widthText_;
};

}  // namespace

// Copies only what shapes the converted text; the output mode, the files and the report format
// stay on the CommandLine.
TextOptions TextOptionsOf(const CommandLine& line) {
    TextOptions options;
    options.conversion = line.options;
    options.rules = line.rules;
    options.leadingOnly = line.leadingOnly;
    options.tabStops = line.tabStops;
    options.fromWidth = line.fromWidth;
    options.hygiene = line.hygiene;
    return options;
}

// Gives back the value SetLineEnds accepts for each form, so that a parsed setting can be printed
// as an option value; Keep, and any other value, gives "keep".
const char* LineEndsValue(LineEndForm form) {
    switch (form) {
        case LineEndForm::Lf:
            return "lf";
        case LineEndForm::CrLf:
            return "crlf";
        case LineEndForm::Cr:
            return "cr";
        case LineEndForm::Keep:
            break;
    }
    return "keep";
}

// Reverses SetFinalNewline: addFinalNewline with dropBlankLinesAtEnd gives "single",
// addFinalNewline alone gives "add", removeFinalLineEnds gives "remove", none of them gives
// "keep".
const char* FinalNewlineValue(const HygieneOptions& hygiene) {
    if (hygiene.addFinalNewline)
        return hygiene.dropBlankLinesAtEnd ? "single" : "add";
    return hygiene.removeFinalLineEnds ? "remove" : "keep";
}

// A new Parser for each call, so no state carries over from one command line to the next.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    return Parser(arguments).Parse();
}

std::string HelpText() {
    // Each section's option lines come from the option table by OptionHelp, between these fixed
    // paragraphs.
    return R"(Usage: vyn-convert [OPTION]... [FILE]...
Convert tabs to spaces, or runs of spaces to tabs, in each FILE.
With no FILE, or when FILE is -, read standard input.
Converted text goes to standard output unless --in-place, --check or --diff is given.

Rule sets:
  the window's (the default)  byte for byte what the window program saves: columns are
                              bytes counted by a one-byte counter, a tab already in the
                              text counts one column when compressing, whole lines change;
                              at width 4 --to-tabs turns 'TAB + 4 spaces + x' into
                              'TAB TAB space x', and x moves
  an editor's, whole lines    (--rules=editor) every tab and every run of blanks that
                              reaches a stop changes, by the columns a terminal shows: a
                              tab reaches the next stop, a wide (CJK) character takes two
                              columns, a combining mark none, with no wrap; at width 4
                              --to-tabs turns 'TAB + 4 spaces + x' into 'TAB TAB x'; on
                              ASCII the bytes of GNU expand -t and unexpand -a -t
  an editor's, indentation    (--leading-only) only each line's indentation changes, by
                              the same columns, so the first non-blank byte keeps its
                              column; at width 4 --to-tabs turns 'TAB + 4 spaces + x' into
                              'TAB TAB x'

)" + OptionHelp(OptionSection::Conversion) +
           R"(
Folders (walked with --in-place, --check and --diff, in path order):
)" + OptionHelp(OptionSection::Folders) +
           R"(
The project's rules:
)" + OptionHelp(OptionSection::ProjectRules) +
           R"(
Unlike expand(1), -i means in place here. The files and lines that would change and the
command that changes them are summed up on standard error after --check and --diff.
A file that holds a zero byte is not converted; reached by a walk or --files0-from it is
passed over and counted. Symbolic links met in a walk are not followed, and .git, .hg, .svn
and .jj are never walked into.
Exit status: 0 if all went well, 1 if --check or --diff found files that would change,
2 if a file could not be converted or the command line was wrong.
)";
}

std::string VersionText() {
    // VYN_VERSION comes from VynVersion.h, and the text ends with a newline.
    return std::string("vyn-convert (Vyn) ") + VYN_VERSION + "\n";
}

}  // namespace cli
