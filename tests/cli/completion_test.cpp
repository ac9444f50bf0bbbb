// The shell completion scripts vyn-convert writes for --completion: the bash script, sourced by a
// real bash, completes options, fixed values and file names and offers every option after a dash;
// fish completes options and values; the zsh and fish scripts parse; and the binary writes each
// script. That every option of the table is in each script is option_table_test's.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Completion.h"
#include "cli/OptionTable.h"
#include "support/CliTestSupport.h"
#include "support/TestFiles.h"

using namespace cli;

namespace {

using namespace clitest;
using testfiles::TempFolder;
using testfiles::WriteFile;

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
