// The examples that the README and the manual page give of line ends and the text's end, of the
// comments that keep lines, of --changed-since and of --completion, run through the real
// vyn-convert (and git and the shells): each document shows, byte for byte, what the program
// writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/CliTestSupport.h"

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;

std::string Readme() {
    return ReadFile(VYN_SOURCE_DIR "/README.md");
}

// The manual page's text with each "\-" read as the '-' it shows.
std::string Manual() {
    std::string manual = ReadFile(VYN_SOURCE_DIR "/packaging/man/vyn-convert.1.in");
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;)
        manual.erase(at, 1);
    return manual;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// A text as printf takes it: a CR, a line feed and a tab as \r, \n and \t.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text)
        escaped += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
    return escaped;
}

// A text as `cat -A` shows it (for text of printable ASCII, tabs and line feeds).
std::string ShownByCatA(const std::string& text) {
    std::string shown;
    for (const char c : text)
        shown += c == '\t' ? "^I" : c == '\n' ? "$\n" : std::string(1, c);
    return shown;
}

ProcessResult RunIn(const std::string& folder, const std::string& program,
                    const std::vector<std::string>& arguments) {
    ProcessSetup setup;
    setup.workingFolder = folder;
    setup.killAfterSeconds = 30;
    return RunProcess(program, arguments, setup);
}

// The README's table of --eol and --final-newline, and the manual's example of both.
TEST(DocsExamples, LineEndsAndTheTextsEnd) {
    const struct {
        std::vector<std::string> options;
        std::string text, becomes;
    } rows[] = {
        {{"--eol=cr"}, "a\r\nb\nc", "a\rb\rc"},
        {{"--eol=crlf"}, "a\rb\n", "a\r\nb\r\n"},  // a lone CR ends a line
        {{"--final-newline=add", "--eol=crlf"}, "a\nb", "a\r\nb\r\n"},
        {{"--final-newline=remove"}, "a\nb\n\n", "a\nb"},
        {{"--final-newline=single"}, "a\nb\n\n \n\t\n", "a\nb\n"},
        {{"--final-newline=single"}, "a\nb", "a\nb\n"},
    };
    const std::string readme = Readme();
    for (const auto& row : rows) {
        SCOPED_TRACE(Joined(row.options) + " on " + Escaped(row.text));
        ProcessSetup setup;
        setup.input = row.text;
        const ProcessResult result = RunProcess(kProgram, row.options, setup);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Escaped(result.out), Escaped(row.becomes));
        const std::string shown = "| `" + Joined(row.options) + "` | `" + Escaped(row.text) +
                                  "` | `" + Escaped(row.becomes) + "` |\n";
        EXPECT_NE(readme.find(shown), std::string::npos) << shown;
    }

    const std::vector<std::string> example = {"--eol=lf", "--final-newline=single", "-i",
                                              "notes.txt"};
    EXPECT_NE(Manual().find("\n.B vyn-convert " + Joined(example) + "\n"), std::string::npos);
    TempFolder folder;
    WriteFile(folder / "notes.txt", "one\r\ntwo\rthree\n\r\n \t\r\n");
    EXPECT_EQ(RunIn(folder.path(), kProgram, example).exitCode, 0);
    EXPECT_EQ(Escaped(ReadFile(folder / "notes.txt")), Escaped("one\ntwo\nthree\n"));
}

// The README's file with every kind of comment, before and after -i, as `cat -A` shows it.
TEST(DocsExamples, CommentsThatKeepLines) {
    const std::string before =
        "\ta\n"
        "\tb  // vyn-convert: disable-line\n"
        "# vyn-convert: disable-next-line\n"
        "\tc\n"
        "/* vyn-convert: disable */\n"
        "\td\n"
        "/* vyn-convert: enable */\n"
        "\te # editorconfig-checker-disable-line\n"
        "\tf\n";
    TempFolder folder;
    WriteFile(folder / "notes.txt", before);
    const std::vector<std::string> fix = {"-i", "--leading-only", "-w", "2", "notes.txt"};
    const ProcessResult result = RunIn(folder.path(), kProgram, fix);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string after = ReadFile(folder / "notes.txt");
    EXPECT_NE(after, before);
    const std::string session = "$ cat -A notes.txt\n" + ShownByCatA(before) + "$ vyn-convert " +
                                Joined(fix) + " && cat -A notes.txt\n" + ShownByCatA(after) +
                                "```\n";
    EXPECT_NE(Readme().find("```\n" + session), std::string::npos) << session;
}

// The README's --changed-since session and the manual's example, on a git project whose
// .editorconfig asks for spaces and whose branch changed line 3 of a file indented with tabs.
TEST(DocsExamples, OnlyTheLinesABranchChanged) {
    const std::string git = FindProgram("git");
    if (git.empty())
        GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    const std::string tree = folder.path();
    const auto run = [&](const std::vector<std::string>& arguments) {
        const ProcessResult result = RunIn(tree, git, arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    };
    run({"init", "-q"});
    run({"config", "user.email", "test@example.org"});
    run({"config", "user.name", "test"});
    WriteFile(folder / ".editorconfig",
              "root = true\n\n[*]\nindent_style = space\nindent_size = 4\n");
    ASSERT_EQ(::mkdir((folder / "src").c_str(), 0755), 0);
    WriteFile(folder / "src/a.c", "int f(void)\n{\n\tint x = 0;\n\treturn x;\n}\n");
    run({"add", "-A"});
    run({"commit", "-q", "-m", "first"});
    run({"update-ref", "refs/remotes/origin/main", "HEAD"});
    WriteFile(folder / "src/a.c", "int f(void)\n{\n\tint x = 1;\n\treturn x;\n}\n");

    std::string session;
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--check", "--format=gcc", "--editorconfig", "."},
             {"--check", "--format=gcc", "--editorconfig", "--changed-since=origin/main", "."}}) {
        const ProcessResult result = RunIn(tree, kProgram, arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        session += "$ vyn-convert " + Joined(arguments) + "\n" + result.out + result.err;
    }
    EXPECT_NE(Readme().find("```\n" + session + "```\n"), std::string::npos) << session;

    const std::vector<std::string> example = {"--check", "--editorconfig",
                                              "--changed-since=origin/main", "."};
    EXPECT_NE(Manual().find("\n.B vyn-convert " + Joined(example) + "\n"), std::string::npos);
    const ProcessResult checked = RunIn(tree, kProgram, example);
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_EQ(checked.out, "./src/a.c\n");
    EXPECT_NE(checked.err.find(" would change (1 line); "), std::string::npos) << checked.err;
}

// Each shell takes the completion from where the README and the manual put it, in a home of its
// own: bash from `source`, zsh from a folder on fpath, fish from the user's completions folder.
TEST(DocsExamples, EachShellFindsTheCompletionWhereTheDocsPutIt) {
    const struct {
        std::string shell, line, probe, expected;
    } shells[] = {
        {"bash", "source <(vyn-convert --completion=bash)", "complete -p vyn-convert",
         "complete -F _vyn_convert vyn-convert\n"},
        {"zsh", "vyn-convert --completion=zsh > ~/.zfunc/_vyn-convert",
         "fpath=(~/.zfunc $fpath); autoload -Uz compinit; compinit -u -d ~/.zcompdump; "
         "print -r -- $_comps[vyn-convert]",
         "_vyn-convert\n"},
        {"fish", "vyn-convert --completion=fish > ~/.config/fish/completions/vyn-convert.fish",
         "complete -C 'vyn-convert --final-newline=s' | string replace -r '\\t.*' ''",
         "--final-newline=single\n"},
    };
    const std::string readme = Readme(), manual = Manual();
    const std::string folder = std::string(kProgram).substr(0, kProgram.rfind('/'));
    int checked = 0;
    for (const auto& s : shells) {
        SCOPED_TRACE(s.line);
        EXPECT_NE(readme.find("\n$ " + s.line), std::string::npos);
        if (s.shell == "zsh") {
            EXPECT_NE(manual.find("\n.B " + s.line + "\n"), std::string::npos);
        }
        const std::string shell = FindProgram(s.shell);
        if (shell.empty())
            continue;  // scripts/install-deps.sh installs zsh and fish
        TempFolder home;
        ASSERT_EQ(::mkdir((home / ".zfunc").c_str(), 0755), 0);
        for (const char* part : {"/.config", "/.config/fish", "/.config/fish/completions"})
            ASSERT_EQ(::mkdir((home.path() + part).c_str(), 0755), 0);
        // Nothing of the caller's environment: the shell finds only what the line put there.
        const std::vector<std::string> env = {"-i", "HOME=" + home.path(),
                                              "PATH=" + folder + ":/usr/bin:/bin"};
        const auto inShell = [&](const std::string& program, const std::string& script) {
            std::vector<std::string> arguments = env;
            arguments.insert(arguments.end(), {program, "-c", script});
            return RunIn(home.path(), FindProgram("env"), arguments);
        };
        ProcessResult result;
        if (s.shell == "bash") {
            result = inShell(shell, s.line + "; " + s.probe);
        } else {
            const ProcessResult wrote = inShell(FindProgram("sh"), s.line);
            ASSERT_EQ(wrote.exitCode, 0) << wrote.err;
            result = inShell(shell, s.probe);
        }
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, s.expected);
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

}  // namespace
