// --editorconfig, the real binary end to end: --check lists findings with their rule, -i fixes
// them, a second --check is clean, and --print-config shows where each setting came from. What
// each file's settings mean for its options is editor_config_test's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/CliTestSupport.h"

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;

class ConvertEditorConfigTest : public ::testing::Test {
  protected:
    ProcessResult Run(const std::vector<std::string>& arguments) {
        ProcessSetup setup;
        setup.workingFolder = folder_.path();
        return RunProcess(kProgram, arguments, setup);
    }

    TempFolder folder_;
};

TEST_F(ConvertEditorConfigTest, CheckNamesTheRuleThenInPlaceFixesAndASecondCheckIsClean) {
    WriteFile(folder_ / ".editorconfig",
              "root = true\n\n[*]\ntrim_trailing_whitespace = true\n\n"
              "[*.c]\nindent_style = space\nindent_size = 4\ninsert_final_newline = true\n\n"
              "[*.go]\nindent_style = tab\ntab_width = 4\n");
    ASSERT_EQ(::mkdir((folder_ / "src").c_str(), 0755), 0);
    WriteFile(folder_ / "src/a.c", "int a;\n\tint b; \n  \tc");
    WriteFile(folder_ / "src/b.go", "func f() {\n        x := 1\n}\n");
    WriteFile(folder_ / "src/Makefile", "all: \n\techo\n");
    WriteFile(folder_ / "notes", "\tkept as it is\n");  // only trimming applies: nothing to do

    const auto check = Run({"--check", "--format=gcc", "--editorconfig", "."});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out,
              "./src/Makefile:1:5: warning: trailing whitespace (trim_trailing_whitespace = true, "
              ".editorconfig:4) [trailing]\n"
              "./src/a.c:2:1: warning: tab in indentation (indent_style = space, .editorconfig:7) "
              "[indent]\n"
              "./src/a.c:3:3: warning: tab in indentation (indent_style = space, "
              ".editorconfig:7) [indent]\n"
              "./src/b.go:2:1: warning: spaces in indentation (indent_style = tab, "
              ".editorconfig:12) [indent]\n");
    EXPECT_NE(
        check.err.find(
            "3 of 5 files would change (4 lines); to change it: vyn-convert --editorconfig -i .\n"),
        std::string::npos)
        << check.err;

    const auto fix = Run({"-i", "--editorconfig", "."});
    EXPECT_EQ(fix.exitCode, 0) << fix.err;
    EXPECT_EQ(ReadFile(folder_ / "src/a.c"), "int a;\n    int b;\n    c\n");
    EXPECT_EQ(ReadFile(folder_ / "src/b.go"), "func f() {\n\t\tx := 1\n}\n");
    EXPECT_EQ(ReadFile(folder_ / "src/Makefile"), "all:\n\techo\n");
    EXPECT_EQ(ReadFile(folder_ / "notes"), "\tkept as it is\n");

    const auto again = Run({"--check", "--editorconfig", "."});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(again.out, "");
}

// end_of_line = cr and insert_final_newline = false: --check names each line, -i writes CR line
// ends and no line end at the end, and a second check is clean.
TEST_F(ConvertEditorConfigTest, CrLineEndsAndNoFinalLineEnd) {
    WriteFile(folder_ / ".editorconfig",
              "root = true\n[*.txt]\nend_of_line = cr\ninsert_final_newline = false\n");
    WriteFile(folder_ / "a.txt", "a\r\nb\n\n");
    const auto check = Run({"--check", "--format=gcc", "--editorconfig", "a.txt"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out,
              "a.txt:1:3: warning: CR LF line end (end_of_line = cr, .editorconfig:3) [eol]\n"
              "a.txt:2:2: warning: line end at the end of the file (insert_final_newline = "
              "false, .editorconfig:4) [final-newline]\n"
              "a.txt:3:1: warning: line end at the end of the file (insert_final_newline = "
              "false, .editorconfig:4) [final-newline]\n");
    EXPECT_EQ(Run({"-i", "--editorconfig", "a.txt"}).exitCode, 0);
    EXPECT_EQ(ReadFile(folder_ / "a.txt"), "a\rb");
    const auto again = Run({"--check", "--editorconfig", "a.txt"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    const auto shown = Run({"--print-config", "a.txt"});
    EXPECT_NE(shown.out.find("vyn-convert: indentation kept --eol=cr --final-newline=remove\n"),
              std::string::npos)
        << shown.out;
}

// A file the project writes in UTF-16 holds zero bytes: named, as a pre-commit hook names it, it
// is left alone and said so, not refused as a file that is not text.
TEST_F(ConvertEditorConfigTest, AUtf16FileIsLeftAloneNotRefused) {
    WriteFile(folder_ / ".editorconfig", "root = true\n[*.txt]\ncharset = utf-16le\n");
    WriteFile(folder_ / "u.txt", std::string("\ta\0\n\0", 5));
    const auto check = Run({"--check", "--verbose", "--editorconfig", "u.txt"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.err,
              "vyn-convert: u.txt: charset = utf-16le, .editorconfig:3: UTF-16 is not text "
              "vyn-convert converts; left alone\n");
    EXPECT_EQ(Run({"--check", "u.txt"}).exitCode, 2);  // without the project's word, refused
}

// A check that looked at nothing must not pass in silence: with no section for any file it warns,
// even with --quiet, and still exits 0; files partly covered are counted unless quiet.
TEST_F(ConvertEditorConfigTest, ACheckWithoutRulesForAnyFileSaysSo) {
    WriteFile(folder_ / "a.c", "\tx\n");
    WriteFile(folder_ / "b.go", "\ty\n");
    // The walk counts the .editorconfig file too, when there is one.
    const auto nothing = [](int files) {
        return "vyn-convert: warning: no .editorconfig section matches any of the " +
               std::to_string(files) + " files; nothing was checked or changed\n";
    };
    const std::string partly =
        "vyn-convert: left 2 of 3 files alone: no .editorconfig section matches them (--verbose "
        "names them)\n";
    const struct {
        const char* config;  // nullptr: no .editorconfig at all
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {nullptr, {"--check", "--editorconfig", "."}, nothing(2)},
        {nullptr, {"--check", "-q", "--editorconfig", "a.c", "b.go"}, nothing(2)},
        {"root = true\n[*.md]\nindent_style = tab\n",
         {"--check", "--editorconfig", "."},
         nothing(3)},
        {"root = true\n[*.go]\nindent_style = tab\n", {"--check", "--editorconfig", "."}, partly},
        {"root = true\n[*.go]\nindent_style = tab\n", {"--check", "-q", "--editorconfig", "."}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + (c.config ? c.config : "no config"));
        std::filesystem::remove(folder_ / ".editorconfig");
        if (c.config)
            WriteFile(folder_ / ".editorconfig", c.config);
        const auto result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(ConvertEditorConfigTest, CommandLineWinsWithOneWarningAndPrintConfigShowsOrigins) {
    WriteFile(folder_ / ".editorconfig", "root = true\n[*]\nindent_style = tab\ntab_width = 4\n");
    WriteFile(folder_ / "a.c", "\tx\n");
    WriteFile(folder_ / "b.c", "\ty\n");
    const auto result = Run({"--check", "--editorconfig", "--to-spaces", "-w2", "a.c", "b.c"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "a.c\nb.c\n");
    EXPECT_EQ(result.err.rfind("vyn-convert: warning: the command line overrides .editorconfig: "
                               "--to-spaces, --tab-width=2\n",
                               0),
              0u)
        << result.err;

    const auto shown = Run({"--print-config", "a.c"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out,
              "indent_style = tab  (.editorconfig:3)\ntab_width = 4  (.editorconfig:4)\n"
              "indent_size = 4\nvyn-convert: --leading-only --to-tabs -w4\n");
}

TEST_F(ConvertEditorConfigTest, PathologicalSectionGlobIsMatchedPromptlyOnASmallStack) {
    // A glob a backtracking reader needs minutes for on a long path, and deep recursion.
    WriteFile(folder_ / ".editorconfig",
              "root = true\n[*]\nindent_style = space\nindent_size = 4\n"
              "[*?*?*?*?*?*?*?*?*?*?*?*?z]\nindent_size = 2\n");
    std::string deep = ".";
    for (int i = 0; i < 19; ++i) {
        deep += "/" + std::string(199, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir((folder_ / deep).c_str(), 0755), 0);
    }
    const std::string name = deep + "/" + std::string(150, 'y') + "z";
    WriteFile(folder_ / name, "\tx\n");
    WriteFile(folder_ / "top", "\ty\n");

    ProcessSetup setup;
    setup.workingFolder = folder_.path();
    setup.stackLimit = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    const auto check = RunProcess(kProgram, {"--check", "--editorconfig", "."}, setup);
    const auto shown = RunProcess(kProgram, {"--print-config", name}, setup);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    EXPECT_EQ(check.termSignal, 0);
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out, name + "\n./top\n");
    EXPECT_EQ(shown.termSignal, 0);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out,
              "indent_style = space  (.editorconfig:3)\nindent_size = 2  (.editorconfig:6)\n"
              "tab_width = 2\nvyn-convert: --leading-only --to-spaces -w2\n");
}

}  // namespace
