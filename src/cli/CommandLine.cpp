// Reads vyn-convert's arguments: long options (--name, --name=value, --name value), short
// options (-i, -w4, -w 4, grouped -iq), "--" to end options and "-" for standard input. Options
// and files may come in any order. Checks the combinations that make sense together.
#include "cli/CommandLine.h"

#include "cli/TabStopList.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

namespace {

constexpr const char* kProgram = "vyn-convert: ";

std::optional<unsigned> ParseNumber(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

class Parser {
  public:
    explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    CommandLine Parse() {
        for (index_ = 0; index_ < arguments_.size() && !Stopped(); ++index_) {
            const std::string& argument = arguments_[index_];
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
        if (!Stopped())
            CheckCombinations();
        return line_;
    }

  private:
    bool Stopped() const { return line_.action != CommandAction::Convert; }

    void Fail(const std::string& message) {
        line_.action = CommandAction::UsageError;
        line_.usageError = kProgram + message;
    }

    // The value of an option that takes one: attached (`inline`) or the next argument.
    std::optional<std::string> TakeValue(const std::optional<std::string>& attached,
                                         const std::string& shownName) {
        if (attached)
            return attached;
        if (index_ + 1 < arguments_.size())
            return arguments_[++index_];
        Fail("option '" + shownName + "' requires an argument");
        return std::nullopt;
    }

    // The width's range, and whether a list of stops may stand in its place, depend on the rule
    // set, which may come later on the line: the value is checked once all options are read.
    void SetWidth(const std::string& value) {
        widthText_ = value;
        line_.given.width = true;
    }

    bool EditorColumns() const { return line_.leadingOnly || line_.rules == ColumnRules::Editor; }

    void CheckWidth() {
        if (!widthText_)
            return;
        const bool editor = EditorColumns();
        std::optional<unsigned> width = ParseNumber(*widthText_);
        // Only a value shaped like a list is read as one; anything else is a wrong width.
        const bool listShaped = widthText_->find_first_of(", \t+/") != std::string::npos;
        if (!width && listShaped) {
            const TabStopValue value = ParseTabStopValue(*widthText_);
            if (!value.error.empty()) {
                Fail(value.error);
                return;
            }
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
            width = value.width;
        }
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

    void SetFromWidth(const std::string& value) {
        const auto width = ParseNumber(value);
        if (!width || *width < 1 || *width > 32) {
            Fail("invalid --from-width '" + value + "' (must be 1 to 32)");
            return;
        }
        line_.fromWidth = static_cast<std::uint8_t>(*width);
    }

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
        if (value == "add" || value == "keep" || value == "remove" || value == "single") {
            hygiene.addFinalNewline = value == "add" || value == "single";
            hygiene.removeFinalLineEnds = value == "remove";
            hygiene.dropBlankLinesAtEnd = value == "single";
        } else {
            Fail("invalid --final-newline '" + value + "' (must be add, remove, single or keep)");
        }
    }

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

    void SetJobs(const std::string& value) {
        const auto jobs = ParseNumber(value);
        if (!jobs || *jobs < 1 || *jobs > 1024) {
            Fail("invalid number of jobs '" + value + "' (must be 1 to 1024)");
            return;
        }
        line_.jobs = *jobs;
    }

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

    void SetDirection(ConversionDirection direction) {
        if (directionGiven_ && line_.options.direction != direction) {
            Fail("--to-spaces and --to-tabs cannot be used together");
            return;
        }
        directionGiven_ = true;
        line_.given.direction = true;
        line_.options.direction = direction;
    }

    void ParseLong(const std::string& argument) {
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string::npos)
            attached = argument.substr(equals + 1);

        static const std::set<std::string> kTakeValues = {
            "--tab-width",     "--tabs",   "--jobs",         "--from-width", "--eol",
            "--final-newline", "--format", "--exclude",      "--include",    "--files0-from",
            "--print-config",  "--rules",  "--changed-since"};
        const bool takesValue = kTakeValues.count(name) > 0;
        if (!takesValue && attached) {
            Fail("option '" + name + "' doesn't allow an argument");
            return;
        }
        if (name == "--help") {
            line_.action = CommandAction::ShowHelp;
        } else if (name == "--version") {
            line_.action = CommandAction::ShowVersion;
        } else if (name == "--to-spaces") {
            SetDirection(TabsToSpaces);
        } else if (name == "--to-tabs") {
            SetDirection(SpacesToTabs);
        } else if (name == "--strip-excess") {
            line_.options.stripExcessSpacing = 1;
        } else if (name == "--truncate-trailing") {
            line_.options.truncateTrailingSpaces = 1;
        } else if (name == "--in-place") {
            SetMode(OutputMode::InPlace);
        } else if (name == "--check") {
            SetMode(OutputMode::Check);
        } else if (name == "--quiet") {
            line_.quiet = true;
        } else if (name == "--verbose") {
            line_.verbose = true;
        } else if (name == "--allow-owner-change") {
            line_.allowOwnerChange = true;
        } else if (name == "--leading-only" || name == "--initial" || name == "--first-only") {
            line_.leadingOnly = true;
            line_.given.leadingOnly = true;
        } else if (name == "--rules") {
            if (auto value = TakeValue(attached, name))
                SetRules(*value);
        } else if (name == "--all") {
            SetRules("editor");
        } else if (name == "--trim-trailing") {
            line_.hygiene.trimTrailing = true;
            line_.given.trim = true;
        } else if (name == "--no-ignore") {
            line_.noIgnore = true;
        } else if (name == "--no-default-excludes") {
            line_.noDefaultExcludes = true;
        } else if (name == "--editorconfig") {
            line_.editorConfig = true;
        } else if (name == "--exclude" || name == "--include") {
            if (auto value = TakeValue(attached, name))
                (name == "--exclude" ? line_.excludes : line_.includes).push_back(*value);
        } else if (name == "--files0-from") {
            if (auto value = TakeValue(attached, name)) {
                if (value->empty())
                    Fail("--files0-from needs a file name, or - for standard input");
                line_.filesFrom = *value;
            }
        } else if (name == "--changed-since") {
            if (auto value = TakeValue(attached, name)) {
                if (value->empty())
                    Fail("--changed-since needs a revision, such as HEAD or origin/main");
                line_.changedSince = *value;
            }
        } else if (name == "--print-config") {
            if (auto value = TakeValue(attached, name))
                line_.printConfig = *value;
        } else if (name == "--diff") {
            SetMode(OutputMode::Diff);
        } else if (name == "--zero") {
            line_.nulSeparated = true;
        } else if (name == "--from-width") {
            if (auto value = TakeValue(attached, name))
                SetFromWidth(*value);
        } else if (name == "--eol") {
            if (auto value = TakeValue(attached, name))
                SetLineEnds(*value);
        } else if (name == "--final-newline") {
            if (auto value = TakeValue(attached, name))
                SetFinalNewline(*value);
        } else if (name == "--format") {
            if (auto value = TakeValue(attached, name))
                SetFormat(*value);
        } else if (name == "--tab-width" || name == "--tabs") {
            if (auto value = TakeValue(attached, name))
                SetWidth(*value);
        } else if (name == "--jobs") {
            if (auto value = TakeValue(attached, name))
                SetJobs(*value);
        } else {
            Fail("unrecognized option '" + argument + "'");
        }
    }

    void ParseShortGroup(const std::string& argument) {
        for (std::size_t at = 1; at < argument.size() && !Stopped(); ++at) {
            const char letter = argument[at];
            if (letter == 'w' || letter == 't' || letter == 'j') {
                std::optional<std::string> attached;
                if (at + 1 < argument.size())
                    attached = argument.substr(at + 1);
                if (auto value = TakeValue(attached, std::string("-") + letter)) {
                    letter == 'j' ? SetJobs(*value) : SetWidth(*value);
                }
                return;  // the rest of the group was the value
            }
            switch (letter) {
                case 'i':
                    SetMode(OutputMode::InPlace);
                    break;
                case 'q':
                    line_.quiet = true;
                    break;
                case 'z':
                    line_.nulSeparated = true;
                    break;
                case 'a':
                    SetRules("editor");
                    break;
                default:
                    Fail(std::string("invalid option -- '") + letter + "'");
            }
        }
    }

    void CheckCombinations() {
        const bool toTabs = line_.options.direction == SpacesToTabs;
        CheckWidth();
        if (Stopped()) {
            return;
        } else if (line_.leadingOnly && line_.given.rules && line_.rules == ColumnRules::Window) {
            Fail(
                "--leading-only counts columns as an editor does; it cannot be used with "
                "--rules=window");
        } else if (EditorColumns() &&
                   (line_.options.stripExcessSpacing || line_.options.truncateTrailingSpaces)) {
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
        if (!line_.printConfig.empty()) {
            line_.action = CommandAction::PrintConfig;
            return;
        }
        if (!line_.filesFrom.empty()) {
            if (!line_.files.empty()) {
                Fail("file names cannot be given with --files0-from");
                return;
            }
            return;  // the names are read when the run starts
        }
        if (line_.files.empty())
            line_.files.push_back("-");
        if (line_.mode == OutputMode::InPlace) {
            for (const auto& file : line_.files) {
                if (file == "-") {
                    Fail("--in-place cannot rewrite standard input");
                    return;
                }
            }
        }
    }

    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
    CommandLine line_;
    bool endOfOptions_ = false;
    bool modeGiven_ = false;
    bool directionGiven_ = false;
    bool formatGiven_ = false;
    std::optional<std::string> widthText_;
};

}  // namespace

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

const char* FinalNewlineValue(const HygieneOptions& hygiene) {
    if (hygiene.addFinalNewline)
        return hygiene.dropBlankLinesAtEnd ? "single" : "add";
    return hygiene.removeFinalLineEnds ? "remove" : "keep";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    return Parser(arguments).Parse();
}

std::string HelpText() {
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

      --to-spaces            expand tabs into spaces (the default)
      --to-tabs              compress runs of spaces that reach a tab stop into tabs
  -w, --tab-width=N          columns from one tab stop to the next, 2 to 8, or 1 to 32
                               by an editor's columns (default 8)
  -t, --tabs=LIST            the same as --tab-width; by an editor's columns also a
                               list of stops, as GNU expand takes it: 4,8,12 (past
                               the last stop a tab is one space), 2,+4 (then every 4
                               columns) or 2,/4 (then every multiple of 4), each stop
                               at most 32 columns past the one before
      --rules=window|editor  how columns count and what changes (default window)
  -a, --all                  the same as --rules=editor
      --strip-excess         with --to-spaces: shorten every run of spaces to one
      --truncate-trailing    with --to-tabs: keep at most one space of a run that
                               does not become a tab
      --leading-only         change only each line's indentation, by an editor's
                               columns: --to-spaces writes its width in spaces,
                               --to-tabs in tabs and then spaces for the rest
      --initial, --first-only  the same as --leading-only
      --from-width=M         with --leading-only: the indentation was made with width M;
                               each full M columns becomes N, a remainder stays
      --trim-trailing        remove spaces and tabs before each line end and at the end
      --eol=lf|crlf|cr|keep  write every line end as LF, CR LF or CR (default keep); a
                               lone CR counts as a line end
      --final-newline=add|remove|single|keep
                             add: end a non-empty text that has no line end with one
                               (in the --eol form, else LF); remove: take away the
                               line ends at the text's very end; single: end with
                               exactly one line end, the blank lines at the end gone
                               (default keep)
  -i, --in-place             replace each FILE with its converted text; a file that
                               cannot be written whole, that changed meanwhile, or that
                               may not be written is left as it was; hard links are split;
                               a file whose owner cannot be kept is refused
      --allow-owner-change   with --in-place: replace a file whose owner cannot be kept
                               (another user's file that the caller may write); it
                               becomes the caller's, and a group that cannot be kept
                               loses its extra access
      --check                write nothing; list the files that would change
      --format=FORMAT        with --check: names (the default); gcc, github or json,
                               one row for each line that would change; or sarif
                               (SARIF 2.1.0, with a fix for each line), checkstyle
                               (XML) or codeclimate (a JSON array of findings), one
                               document for the whole run, e.g. checkstyle's
                               <error line="12" column="1" severity="warning"
                               message="tab in indentation" source="vyn-convert.indent"/>
  -z, --zero                 with --check --format=names: end each name with a zero byte
      --diff                 write nothing; show a unified diff of each file that
                               would change, for patch or git apply
  -j, --jobs=N               convert up to N files at once (default: one per core);
                               a single large file to standard output is shared
                               among up to N cores
  -q, --quiet                show no progress and, with --check or --diff, list
                               nothing and print no summary
      --verbose              with --in-place: name each file replaced, and say when
                               a file's other hard links keep the old text; in a walk,
                               name each file passed over or left partly alone, and why

Folders (walked with --in-place, --check and --diff, in path order):
      --no-ignore            also take what git ignores (.gitignore at every level,
                               .git/info/exclude, the global excludes file)
      --exclude=GLOB         leave out files and folders whose path below the argument
                               matches GLOB (a GLOB without '/' also matches a base name)
      --include=GLOB         take only files that match GLOB; both may be repeated
      --no-default-excludes  convert also what is left alone by default: the
                               indentation of make files by any name, .gitmodules
                               and *.tsv; patches (*.patch, *.diff); and in a walk,
                               test data (testdata/, fixture/, fixtures/,
                               __snapshots__/, *.snap, *.expected, *.golden), lock
                               files, *.min.js, *.min.css, *.map
      --files0-from=FILE     convert the files named in FILE (- for standard input),
                               each name ending with a zero byte, e.g. from git diff -z
      --changed-since=REV    with --in-place, --check or --diff: only the lines added
                               or changed since the git revision REV (staged, unstaged
                               and untracked alike); other files are left alone

The project's rules:
      --editorconfig         take each file's options from its .editorconfig files:
                               indent_style gives --to-spaces or --to-tabs with
                               --leading-only, tab_width or indent_size the width,
                               trim_trailing_whitespace, end_of_line and
                               insert_final_newline the line hygiene; a file without
                               indent_style keeps its indentation, a file no section
                               matches is left alone; options given here win
      --print-config=PATH    show the settings PATH gets, where each came from, and
                               the options they mean, then exit
      --help                 display this help and exit
      --version              output version information and exit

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
    return std::string("vyn-convert (Vyn) ") + VYN_VERSION + "\n";
}
