// The option table against what reads and shows it: every option it names is accepted by the
// parser, listed by --help and offered by each shell's completion script; the bash script,
// sourced by a real bash, completes options, fixed values and file names; the zsh and fish
// scripts parse; and vyn-convert writes the scripts for --completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/Completion.h"
#include "cli/OptionTable.h"
#include "support/CliTestSupport.h"
#include "support/TestFiles.h"

namespace {

using namespace clitest;
using testfiles::TempFolder;
using testfiles::WriteFile;

// Whether `name` stands in `text` as a whole option, not as the start of a longer one.
bool Names(const std::string& text, const std::string& name) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        const bool whole =
            end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                    text[end] == '-' || text[end] == '_');
        if (whole)
            return true;
    }
    return false;
}

std::string ArgumentFor(const OptionEntry& entry, const std::string& name) {
    if (!entry.TakesValue())
        return name;
    return name + "=" + (entry.choices.empty() ? "4" : entry.choices.front());
}

TEST(OptionTable, EveryOptionIsParsedListedByHelpAndCompleted) {
    const std::string help = HelpText();
    const std::string bash = CompletionScript("bash");
    const std::string zsh = CompletionScript("zsh");
    const std::string fish = CompletionScript("fish");
    for (const auto& entry : Options()) {
        ASSERT_FALSE(entry.names.empty());
        for (const auto& name : entry.names) {
            const CommandLine line = ParseCommandLine({ArgumentFor(entry, name)});
            EXPECT_EQ(line.usageError.find("unrecognized"), std::string::npos)
                << name << ": " << line.usageError;
            EXPECT_EQ(line.usageError.find("doesn't allow"), std::string::npos)
                << name << ": " << line.usageError;
            EXPECT_TRUE(Names(help, name)) << name << " is not in --help";
            EXPECT_TRUE(Names(bash, name)) << name << " is not in the bash script";
            EXPECT_NE(zsh.find(name + (entry.TakesValue() ? "=[" : "[")), std::string::npos)
                << name << " is not in the zsh script";
            EXPECT_TRUE(Names(fish, " -l " + name.substr(2)))
                << name << " is not in the fish script";
        }
        if (entry.letter) {
            const std::string letter = std::string("-") + entry.letter;
            const CommandLine line = ParseCommandLine({entry.TakesValue() ? letter + "4" : letter});
            EXPECT_EQ(line.usageError.find("invalid option"), std::string::npos) << letter;
            EXPECT_NE(help.find("  " + letter + ", " + entry.names.front()), std::string::npos)
                << letter;
            EXPECT_TRUE(Names(zsh, "'" + letter)) << letter;
            EXPECT_NE(fish.find(std::string(" -s ") + entry.letter + " -l "), std::string::npos)
                << letter;
        }
        for (const auto& choice : entry.choices) {
            EXPECT_NE(bash.find(choice), std::string::npos) << entry.names.front() << choice;
            EXPECT_NE(fish.find(choice), std::string::npos) << entry.names.front() << choice;
        }
    }
}

// The other way round: an option that --help shows, or that a letter stands for, is the table's.
TEST(OptionTable, HelpNamesNoOptionOutsideTheTable) {
    std::istringstream lines(HelpText());
    static const std::regex option(R"((^|[\s,])(--?[a-z][a-z0-9-]*))");
    int tags = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-')
            continue;
        const std::string tag = line.substr(start, line.find("  ", start) - start);
        for (std::sregex_iterator it(tag.begin(), tag.end(), option), end; it != end; ++it) {
            const std::string name = (*it)[2];
            ++tags;
            if (name.size() == 2)
                EXPECT_NE(FindShortOption(name[1]), nullptr) << name;
            else
                EXPECT_NE(FindLongOption(name), nullptr) << name;
        }
    }
    EXPECT_GE(tags, 40);
}

// The options that took a value before the table; the table must not lose or add one.
TEST(OptionTable, TheOptionsThatTakeAValue) {
    std::set<std::string> taking;
    for (const auto& entry : Options()) {
        for (const auto& name : entry.names) {
            if (entry.TakesValue())
                taking.insert(name);
        }
    }
    const std::set<std::string> expected = {
        "--tab-width",     "--tabs",   "--jobs",          "--from-width", "--eol",
        "--final-newline", "--format", "--exclude",       "--include",    "--files0-from",
        "--print-config",  "--rules",  "--changed-since", "--completion"};
    EXPECT_EQ(taking, expected);
    for (char letter : std::string("wtj"))
        EXPECT_TRUE(FindShortOption(letter) && FindShortOption(letter)->TakesValue()) << letter;
    for (char letter : std::string("iqza"))
        EXPECT_TRUE(FindShortOption(letter) && !FindShortOption(letter)->TakesValue()) << letter;
}

TEST(OptionTable, CompletionOptionChoosesTheShell) {
    CommandLine line = ParseCommandLine({"--completion=zsh"});
    EXPECT_EQ(line.action, CommandAction::PrintCompletion);
    EXPECT_EQ(line.completionShell, "zsh");
    line = ParseCommandLine({"--completion", "ksh"});
    EXPECT_EQ(line.action, CommandAction::UsageError);
    EXPECT_EQ(line.usageError,
              "vyn-convert: invalid --completion 'ksh' (must be bash, zsh or fish)");
    line = ParseCommandLine({"--completion"});
    EXPECT_EQ(line.usageError, "vyn-convert: option '--completion' requires an argument");
}

TEST(Completion, ProgramWritesEachShellsScript) {
    for (const char* shell : {"bash", "zsh", "fish"}) {
        const ProcessResult result =
            RunProcess(VYN_CONVERT_PATH, {std::string("--completion=") + shell});
        EXPECT_EQ(result.exitCode, 0) << shell << result.err;
        EXPECT_EQ(result.out, CompletionScript(shell)) << shell;
        EXPECT_FALSE(result.out.empty()) << shell;
    }
    const ProcessResult wrong = RunProcess(VYN_CONVERT_PATH, {"--completion=csh"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("invalid --completion 'csh'"), std::string::npos) << wrong.err;
}

struct BashCase {
    std::vector<std::string> words;  // the command line so far; the last is being completed
    std::set<std::string> expected;  // COMPREPLY
};

// Sources the bash script in a non-interactive bash, in a folder with two files, and completes
// each line as bash would when Tab is pressed at its end.
TEST(Completion, BashCompletesOptionsValuesAndFiles) {
    const std::string bashPath = FindProgram("bash");
    ASSERT_NE(bashPath, "") << "bash";
    TempFolder folder;
    WriteFile(folder / "vyn-completion.bash", CompletionScript("bash"));
    WriteFile(folder / "alpha.c", "");
    WriteFile(folder / "beta.txt", "");

    const std::vector<BashCase> cases = {
        {{"--ru"}, {"--rules="}},
        {{"--to-"}, {"--to-spaces", "--to-tabs"}},
        {{"--fi"}, {"--final-newline=", "--files0-from=", "--first-only"}},
        {{"--eol="}, {"--eol=lf", "--eol=crlf", "--eol=cr", "--eol=keep"}},
        {{"--eol", "=", ""}, {"lf", "crlf", "cr", "keep"}},  // split at '=' as bash does
        {{"--eol", "=", "c"}, {"crlf", "cr"}},
        {{"--final-newline=s"}, {"--final-newline=single"}},
        {{"--format", "c"}, {"checkstyle", "codeclimate"}},
        {{"--rules", ""}, {"window", "editor"}},
        {{"--completion="}, {"--completion=bash", "--completion=zsh", "--completion=fish"}},
        {{"--exclude=al"}, {"--exclude=alpha.c"}},
        {{"--files0-from", "b"}, {"beta.txt"}},
        {{"--tab-width", ""}, {}},  // a number: nothing to offer
        {{"-j", ""}, {}},
        {{"--tab-width", "4", "be"}, {"beta.txt"}},
        {{"al"}, {"alpha.c"}},
        {{"--", "--ru"}, {}},  // after "--" only files
        {{"--", "a"}, {"alpha.c"}},
        {{"--rules=editor", "--no-"}, {"--no-ignore", "--no-default-excludes"}},
    };
    for (const auto& test : cases) {
        std::string words = "vyn-convert";
        for (const auto& word : test.words)
            words += " '" + word + "'";
        const std::string program = "source ./vyn-completion.bash\nCOMP_WORDS=(" + words +
                                    ")\nCOMP_CWORD=" + std::to_string(test.words.size()) +
                                    "\n_vyn_convert\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        ProcessSetup setup;
        setup.workingFolder = folder.path();
        setup.killAfterSeconds = 20;
        const ProcessResult result = RunProcess(bashPath, {"--norc", "-c", program}, setup);
        ASSERT_EQ(result.exitCode, 0) << words << result.err;
        EXPECT_EQ(result.err, "") << words;
        std::set<std::string> reply;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                reply.insert(line);
        }
        EXPECT_EQ(reply, test.expected) << words;
    }
}

// "-" offers every letter and every long option.
TEST(Completion, BashOffersEveryOptionAfterADash) {
    const std::string bashPath = FindProgram("bash");
    ASSERT_NE(bashPath, "") << "bash";
    TempFolder folder;
    WriteFile(folder / "vyn-completion.bash", CompletionScript("bash"));
    ProcessSetup setup;
    setup.workingFolder = folder.path();
    setup.killAfterSeconds = 20;
    const ProcessResult result = RunProcess(
        bashPath,
        {"--norc", "-c",
         "source ./vyn-completion.bash; COMP_WORDS=(vyn-convert -); COMP_CWORD=1; _vyn_convert; "
         "printf '%s\\n' \"${COMPREPLY[@]}\""},
        setup);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::set<std::string> reply, expected;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        reply.insert(line);
    for (const auto& entry : Options()) {
        for (const auto& name : entry.names)
            expected.insert(name + (entry.TakesValue() ? "=" : ""));
        if (entry.letter)
            expected.insert(std::string("-") + entry.letter);
    }
    EXPECT_EQ(reply, expected);
    for (const char* letter : {"-w", "-t", "-j", "-i", "-q", "-z", "-a"})
        EXPECT_EQ(reply.count(letter), 1u) << letter;
}

// fish answers `complete -C` with what it would offer for a line, one candidate a line.
TEST(Completion, FishCompletesOptionsAndValues) {
    const std::string fishPath = FindProgram("fish");
    if (fishPath.empty())
        GTEST_SKIP() << "fish is not installed (scripts/install-deps.sh installs it)";
    TempFolder folder;
    WriteFile(folder / "vyn-convert.fish", CompletionScript("fish"));
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {"vyn-convert --eol=", {"--eol=lf", "--eol=crlf", "--eol=cr", "--eol=keep"}},
        {"vyn-convert --ru", {"--rules"}},
        {"vyn-convert --format c", {"checkstyle", "codeclimate"}},
        {"vyn-convert --rules ", {"window", "editor"}},
        {"vyn-convert --to-", {"--to-spaces", "--to-tabs"}},
    };
    for (const auto& [line, expected] : cases) {
        ProcessSetup setup;
        setup.workingFolder = folder.path();
        setup.killAfterSeconds = 20;
        const ProcessResult result = RunProcess(
            fishPath,
            {"--no-config", "-c", "source ./vyn-convert.fish; complete -C '" + line + "'"}, setup);
        ASSERT_EQ(result.exitCode, 0) << line << result.err;
        std::set<std::string> offered;
        std::istringstream lines(result.out);
        for (std::string candidate; std::getline(lines, candidate);)
            offered.insert(candidate.substr(0, candidate.find('\t')));
        EXPECT_EQ(offered, expected) << line;
    }
}

TEST(Completion, ZshAndFishScriptsParse) {
    int checked = 0;
    for (const auto& [shell, file] : {std::pair<std::string, std::string>{"zsh", "_vyn-convert"},
                                      {"fish", "vyn-convert.fish"}}) {
        const std::string path = FindProgram(shell);
        if (path.empty())
            continue;  // the shell is not installed (scripts/install-deps.sh installs both)
        TempFolder folder;
        WriteFile(folder / file, CompletionScript(shell));
        ProcessSetup setup;
        setup.killAfterSeconds = 20;
        const ProcessResult result = RunProcess(path, {"-n", folder / file}, setup);
        EXPECT_EQ(result.exitCode, 0) << shell << ": " << result.err;
        EXPECT_EQ(result.err, "") << shell;
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "neither zsh nor fish is installed";
}

}  // namespace
