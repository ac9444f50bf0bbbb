// The options vyn-convert writes for a person to run or read, read back by its own parser: the
// command the --check summary suggests, the options a warning says override .editorconfig, and
// the options --print-config says a file gets. Each must name options of the table and mean
// what was asked, so an option renamed, dropped or misspelt in one of them fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/EditorConfig.h"
#include "cli/OptionTable.h"
#include "cli/Reporter.h"
#include "cli/TabStopList.h"
#include "support/CliTestSupport.h"

using namespace cli;

using engine::ColumnRules;
using engine::SpacesToTabs;
using engine::TextOptions;

namespace {

using namespace clitest;
using A = OptionAction;

// The arguments a shell makes of `text`, as the person who pastes it gets them (bash, for the
// $'...' that a name with a control character is written in).
std::vector<std::string> ShellWords(const std::string& text) {
    const std::string bash = FindProgram("bash");
    EXPECT_NE(bash, "");
    const ProcessResult split = RunProcess(bash, {"--norc", "-c", "printf '%s\\0' " + text});
    EXPECT_EQ(split.exitCode, 0) << text << split.err;
    std::vector<std::string> words;
    for (std::size_t at = 0; at < split.out.size();) {
        const std::size_t end = split.out.find('\0', at);
        words.push_back(split.out.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::vector<std::string> Split(const std::string& text, const std::string& between) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; !text.empty();) {
        const std::size_t end = text.find(between, at);
        parts.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + between.size();
    }
    return parts;
}

CommandLine Parsed(std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return ParseCommandLine(arguments);
}

std::string Stops(const TextOptions& options) {
    return options.tabStops.IsList() ? TabStopListText(options.tabStops)
                                     : std::to_string(options.conversion.tabWidth);
}

// What a conversion does to a text, as text to compare and to show when two differ.
std::string Conversion(const TextOptions& options) {
    std::ostringstream out;
    out << (options.conversion.direction == SpacesToTabs ? "to-tabs" : "to-spaces")
        << " stops=" << Stops(options) << (options.leadingOnly ? " leading-only" : "")
        << (options.EditorColumns() ? " editor" : " window") << " from=" << int(options.fromWidth)
        << (options.keepIndentation ? " kept" : "")
        << " strip=" << int(options.conversion.stripExcessSpacing)
        << " truncate=" << int(options.conversion.truncateTrailingSpaces)
        << (options.hygiene.trimTrailing ? " trim" : "")
        << " eol=" << LineEndsValue(options.hygiene.lineEnds)
        << " final=" << FinalNewlineValue(options.hygiene);
    return out.str();
}

// Everything a command line asks that the suggested command must ask too: the conversion, and
// which files and lines are taken.
std::string Settings(const CommandLine& line) {
    std::string text = Conversion(TextOptionsOf(line));
    text += line.editorConfig ? " editorconfig" : "";
    text += line.noIgnore ? " no-ignore" : "";
    text += line.noDefaultExcludes ? " no-default-excludes" : "";
    for (const auto& glob : line.excludes)
        text += " exclude=[" + glob + "]";
    for (const auto& glob : line.includes)
        text += " include=[" + glob + "]";
    return text + " since=[" + line.changedSince + "]";
}

// Project settings as libeditorconfig would give them, for the options that the command line
// may override.
ResolvedSettings Project(std::vector<EditorConfigSetting> settings) {
    ResolvedSettings resolved;
    resolved.settings = std::move(settings);
    return resolved;
}

const std::vector<ResolvedSettings>& Projects() {
    static const std::vector<ResolvedSettings> projects = {
        Project({{"indent_style", "tab", ""},
                 {"tab_width", "4", ""},
                 {"end_of_line", "crlf", ""},
                 {"insert_final_newline", "true", ""},
                 {"trim_trailing_whitespace", "true", ""}}),
        Project({{"indent_style", "space", ""},
                 {"indent_size", "2", ""},
                 {"insert_final_newline", "false", ""}}),
        Project({{"end_of_line", "lf", ""}}),
    };
    return projects;
}

TEST(OptionWords, AreTheTablesNamesAndValues) {
    const struct {
        std::string word, expected;
    } cases[] = {
        {OptionWord(A::ToTabs), "--to-tabs"},
        {OptionWord(A::LeadingOnly), "--leading-only"},  // the first of the entries that share it
        {OptionWord(A::Rules, "editor"), "--rules=editor"},
        {OptionWord(A::LineEnds, "crlf"), "--eol=crlf"},
        {OptionWord(A::Width, "4"), "--tab-width=4"},
        {OptionWord(A::TabStops, "4,8"), "--tabs=4,8"},
        {OptionWord(A::Exclude, ""), "--exclude="},  // an empty glob is one the parser takes
        {LetterWord(A::Width, "4"), "-w4"},
        {LetterWord(A::TabStops, "2,+4"), "-t2,+4"},
        {LetterWord(A::InPlace), "-i"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.word, c.expected);

    // Every entry's action gives a word that names that entry, or one sharing its action.
    for (const auto& entry : Options()) {
        const std::string value = entry.choices.empty() ? "4" : entry.choices.back();
        const std::string word = OptionWord(entry.action, entry.TakesValue() ? value : "");
        const OptionEntry* named = FindLongOption(word.substr(0, word.find('=')));
        ASSERT_NE(named, nullptr) << word;
        EXPECT_EQ(named->action, entry.action) << word;
        if (entry.letter) {
            const std::string letterWord =
                LetterWord(entry.action, entry.TakesValue() ? value : "");
            ASSERT_GE(letterWord.size(), 2u);
            ASSERT_NE(FindShortOption(letterWord[1]), nullptr) << letterWord;
            EXPECT_EQ(FindShortOption(letterWord[1])->action, entry.action) << letterWord;
        }
    }
}

// A word the parser would not read back is a fault of the program: it stops rather than show it.
TEST(OptionWordsDeathTest, AWordOutsideTheTableIsNeverWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(OptionWord(static_cast<OptionAction>(1000)), "no such option");
    EXPECT_DEATH(OptionWord(A::LineEnds, "unix"), "not one of its values");
    EXPECT_DEATH(OptionWord(A::ToTabs, "4"), "takes no value");
    EXPECT_DEATH(LetterWord(A::ToTabs), "has no letter");
    EXPECT_DEATH(LetterWord(A::Width), "value is missing");
}

// The command of the --check summary, run by a shell, asks for the same conversion of the same
// files and lines as the command line that was checked; with --editorconfig it also gives each
// file of a project the same options.
TEST(OptionWords, TheSuggestedCommandReadsBackAsTheCheckedOne) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"--to-tabs", "-w", "4", "--truncate-trailing"},
        {"--strip-excess", "-w2"},
        {"--rules=editor", "--to-tabs", "-t", "4,8,12"},
        {"-a", "--tabs", "2,+4"},
        {"--all", "-t", "2,/4", "--to-spaces"},
        {"--first-only", "--from-width=2", "-w4"},
        {"--initial", "--to-tabs", "--tab-width=3", "--trim-trailing"},
        {"--eol=crlf", "--final-newline=add"},
        {"--eol=cr", "--final-newline=remove"},
        {"--eol=lf", "--final-newline=single", "--trim-trailing"},
        {"--eol=keep", "--final-newline=keep", "--to-spaces", "-w8"},  // defaults: nothing named
        {"--no-ignore", "--no-default-excludes", "--exclude=*.min.js", "--exclude", "it's dir/",
         "--include=**/*.c", "--exclude=", "--exclude=a\tb"},
        {"--changed-since=origin/main", "--leading-only", "-w2"},
        {"--changed-since", "HEAD~1", "--rules=editor"},
        {"--editorconfig"},
        {"--editorconfig", "--to-spaces", "-w8", "--eol=keep", "--final-newline=keep"},
        {"--editorconfig", "--to-tabs", "--trim-trailing", "--eol=lf", "--final-newline=add"},
        {"--editorconfig", "--rules=editor", "-t", "4,8"},
        {"--editorconfig", "--leading-only", "--rules=editor"},
        {"--editorconfig", "--leading-only", "--from-width=2", "--tabs=4"},
    };
    const std::string lead = "to change it: vyn-convert ";
    for (const auto& arguments : lines) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const CommandLine checked = Parsed(arguments, {"--check", "f.c"});
        ASSERT_EQ(checked.usageError, "");
        const std::string summary = FixSummary(checked, {kRewritable}, 1);
        const auto at = summary.find(lead);
        ASSERT_NE(at, std::string::npos) << summary;
        const std::vector<std::string> words = ShellWords(summary.substr(at + lead.size()));
        const CommandLine suggested = ParseCommandLine(words);
        ASSERT_EQ(suggested.usageError, "") << summary;
        EXPECT_EQ(Settings(suggested), Settings(checked)) << summary;
        EXPECT_EQ(suggested.mode, OutputMode::InPlace) << summary;
        EXPECT_EQ(suggested.files, std::vector<std::string>{"f.c"}) << summary;
        // Its own summary suggests itself.
        EXPECT_EQ(ConversionArguments(suggested), ConversionArguments(checked));
        if (checked.editorConfig) {
            for (const auto& project : Projects()) {
                EXPECT_EQ(Conversion(RulesFor(project, suggested).options),
                          Conversion(RulesFor(project, checked).options))
                    << summary;
            }
        }
    }
}

// The warning names each option that overrides a project's setting by a name the parser takes,
// with the value that was given.
TEST(OptionWords, TheOverridingOptionsReadBackAsGiven) {
    const std::vector<std::vector<std::string>> lines = {
        {"--to-spaces", "-w2"},
        {"--to-tabs", "--rules=editor", "-t", "4,8"},
        {"--leading-only", "--tabs=2,+4"},
        {"--rules=window", "--tab-width", "8"},
        {"-a"},
        {"--trim-trailing", "--eol=crlf", "--final-newline=single"},
        {"--eol=keep", "--final-newline=remove"},
        {"--final-newline=add", "--eol=cr"},
    };
    const auto overrides = [](const CommandLine& line) {
        const CommandLine::Given& given = line.given;
        const TextOptions options = TextOptionsOf(line);
        std::string text;
        if (given.direction)
            text += options.conversion.direction == SpacesToTabs ? " to-tabs" : " to-spaces";
        if (given.rules)
            text += options.rules == ColumnRules::Editor ? " editor" : " window";
        if (given.width)
            text += " stops=" + Stops(options);
        if (given.trim)
            text += " trim";
        if (given.eol)
            text += std::string(" eol=") + LineEndsValue(options.hygiene.lineEnds);
        if (given.finalNewline)
            text += std::string(" final=") + FinalNewlineValue(options.hygiene);
        return text;
    };
    for (const auto& arguments : lines) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const CommandLine given = Parsed(arguments, {"--check", "--editorconfig", "f.c"});
        ASSERT_EQ(given.usageError, "");
        const std::string warning = OverridingOptions(given);
        // --leading-only overrides nothing, but a list of stops needs it (or --rules=editor).
        std::vector<std::string> words = Split(warning, ", ");
        if (given.leadingOnly)
            words.push_back("--leading-only");
        const CommandLine read = Parsed(words, {"--check", "--editorconfig", "f.c"});
        ASSERT_EQ(read.usageError, "") << warning;
        EXPECT_EQ(overrides(read), overrides(given)) << warning;
        EXPECT_NE(overrides(given), "");
    }
}

// --print-config's last line: the options it names, given to vyn-convert, convert the file as
// its project's settings and the command line do.
TEST(OptionWords, ThePrintedOptionsMeanTheFilesRules) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"--rules=editor"},
        {"--to-spaces", "--rules=editor", "-t", "4,8"},
        {"--leading-only", "--to-tabs", "-t", "2,+4"},
        {"--leading-only", "--from-width=2", "-w4"},
        {"--trim-trailing", "--eol=cr", "--final-newline=single"},
    };
    int kept = 0;
    for (const auto& project : Projects()) {
        for (const auto& arguments : lines) {
            SCOPED_TRACE(::testing::PrintToString(arguments));
            const CommandLine line = Parsed(arguments, {"--print-config=f.c"});
            ASSERT_EQ(line.usageError, "");
            const std::string shown = DescribeSettings("f.c", project, line);
            const std::string lead = "\nvyn-convert: ";
            const auto at = shown.rfind(lead);
            ASSERT_NE(at, std::string::npos) << shown;
            std::string options = shown.substr(at + lead.size());
            options.pop_back();  // the line end
            const FileRules rules = RulesFor(project, line);
            TextOptions expected = rules.options;
            const std::string keptWords = "indentation kept";
            if (options.compare(0, keptWords.size(), keptWords) == 0) {
                ++kept;
                EXPECT_TRUE(expected.keepIndentation) << shown;
                options.erase(0, std::min(options.size(), keptWords.size() + 1));
                // Only the hygiene is shown; the indentation stays as it is.
                TextOptions hygieneOnly;
                hygieneOnly.hygiene = expected.hygiene;
                expected = hygieneOnly;
            }
            const CommandLine read = Parsed(Split(options, " "), {"f.c"});
            ASSERT_EQ(read.usageError, "") << shown;
            EXPECT_EQ(Conversion(TextOptionsOf(read)), Conversion(expected)) << shown;
        }
    }
    // The project that says nothing of indentation, unless a direction is given.
    EXPECT_EQ(kept, 4);
}

}  // namespace
