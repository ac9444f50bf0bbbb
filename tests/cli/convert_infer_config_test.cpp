// The real vyn-convert --infer-config: the README's example, byte for byte and whatever -j is;
// the .editorconfig it prints read back through --editorconfig (--check --editorconfig passes
// on the project it came from and fails once a file parts from it, --print-config shows the
// settings); the walk's rules (default excludes, --exclude, files that are not text); files that
// cannot be read; and a folder without a text file. The options it cannot be used with are
// command_line_test's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/CliTestSupport.h"

using namespace clitest;
using namespace std::string_literals;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;
constexpr uid_t kNobody = 65534;

// The README's example: what it shows below "$ vyn-convert --infer-config", to the block's end.
std::string ReadmeExample() {
    const std::string readme = ReadFile(VYN_SOURCE_DIR "/README.md");
    const std::string command = "$ vyn-convert --infer-config\n";
    const std::size_t start = readme.find(command);
    if (start == std::string::npos)
        return {};
    const std::size_t from = start + command.size();
    return readme.substr(from, readme.find("```", from) - from);
}

class ConvertInferConfigTest : public ::testing::Test {
  protected:
    ProcessResult Run(const std::vector<std::string>& arguments, ProcessSetup setup = {}) {
        setup.workingFolder = folder_.path();
        return RunProcess(kProgram, arguments, setup);
    }

    // The README's project: two C files and a header indented with tabs, a Python file with four
    // spaces, YAML with two, a batch file with CR LF and notes without a final line end.
    void WriteKnownProject() {
        ::mkdir((folder_ / "src").c_str(), 0755);
        WriteFile(folder_ / "src/a.c",
                  "int main(void) {\n\tif (x) {\n\t\treturn 1;\n\t}\n\treturn 0;\n}\n");
        WriteFile(folder_ / "src/b.c", "/*\n * Helpers.\n */\nvoid f(void) {\n\tg();\n}\n");
        WriteFile(folder_ / "src/util.h", "#define X 1\nstruct s {\n\tint a;\n};\n");
        WriteFile(folder_ / "app.py", "def main():\n    if x:\n        return 1\n    return 0\n");
        WriteFile(folder_ / "ci.yml", "jobs:\n  build:\n    steps:\n      - run: make\n");
        WriteFile(folder_ / "run.bat", "@echo off\r\ncall build.bat\r\n");
        WriteFile(folder_ / "notes.txt", "Remember the milk.\nAnd the bread.");
    }

    TempFolder folder_;
};

TEST_F(ConvertInferConfigTest, TheReadmeExampleIsWhatItPrints) {
    const std::string example = ReadmeExample();
    ASSERT_NE(example, "") << "the README shows no --infer-config example";
    WriteKnownProject();
    for (const char* jobs : {"-j1", "-j4"}) {
        SCOPED_TRACE(jobs);
        const auto result = Run({"--infer-config", jobs});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, example);
    }
    // The folder named, or its files one by one, give the same.
    EXPECT_EQ(Run({"--infer-config", "."}).out, example);
    EXPECT_EQ(Run({"--infer-config", "src", "app.py", "ci.yml", "run.bat", "notes.txt"}).out,
              example);
}

TEST_F(ConvertInferConfigTest, ThePrintedFileHoldsTheProjectToItsOwnWays) {
    WriteKnownProject();
    const auto inferred = Run({"--infer-config"});
    ASSERT_EQ(inferred.exitCode, 0) << inferred.err;
    WriteFile(folder_ / ".editorconfig", inferred.out);

    const auto check = Run({"--check", "--editorconfig", "."});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "");

    // libeditorconfig gives each file the settings of its type on top of [*].
    const struct {
        const char* file;
        std::vector<std::string> settings;
    } shown[] = {
        {"app.py", {"indent_style = space", "indent_size = 4", "end_of_line = lf"}},
        {"ci.yml", {"indent_style = space", "indent_size = 2", "trim_trailing_whitespace = true"}},
        {"src/util.h", {"indent_style = tab", "insert_final_newline = true"}},
        {"run.bat", {"end_of_line = crlf"}},
        {"notes.txt", {"insert_final_newline = false", "end_of_line = lf"}},
    };
    for (const auto& s : shown) {
        const auto printed = Run({"--print-config", s.file});
        EXPECT_EQ(printed.exitCode, 0) << printed.err;
        for (const auto& setting : s.settings)
            EXPECT_NE(printed.out.find(setting), std::string::npos) << s.file << ":\n"
                                                                    << printed.out;
        EXPECT_EQ(printed.out.find("indent_style = unset"), std::string::npos) << printed.out;
    }

    // The check is a real one: each file that parts from its ways is found.
    const struct {
        const char* file;
        const char* text;
    } breaks[] = {
        {"app.py", "def main():\n\treturn 0\n"},
        {"run.bat", "@echo off\ncall build.bat\r\n"},
        {"notes.txt", "Remember the milk.\nAnd the bread.\n"},
        {"ci.yml", "jobs: \n  build: {}\n"},
        {"src/a.c", "int main(void) {\n\treturn 0;\n}"},
    };
    for (const auto& b : breaks) {
        const std::string kept = ReadFile(folder_ / b.file);
        WriteFile(folder_ / b.file, b.text);
        const auto broken = Run({"--check", "--editorconfig", "-q", "."});
        EXPECT_EQ(broken.exitCode, 1) << b.file << ": " << broken.err;
        WriteFile(folder_ / b.file, kept);
    }
}

TEST_F(ConvertInferConfigTest, FilesAreFoundAsTheOtherModesFindThem) {
    for (const char* folder : {"testdata", "skip"})
        ASSERT_EQ(::mkdir((folder_ / folder).c_str(), 0755), 0);
    WriteFile(folder_ / "keep.py", "if x:\n    y\n");
    WriteFile(folder_ / "testdata/t.py", "if x:\n\ty\n");  // test data by convention
    WriteFile(folder_ / "skip/s.py", "if x:\n\ty\n");
    WriteFile(folder_ / "fix.patch", "@@ -1 +1 @@\n-\tx\n+\ty\n");
    WriteFile(folder_ / "image.png", "\x89PNG\r\n\0\t\n"s);

    auto result = Run({"--infer-config", "--exclude=skip"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err,
              "vyn-convert: passed over 1 file that holds a zero byte (--verbose names them)\n");
    EXPECT_NE(result.out.find(" from 1 text file. "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nindent_style = space\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("tab"), std::string::npos) << result.out;

    result = Run({"--infer-config", "--exclude=skip", "--verbose"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err,
              "vyn-convert: ./skip/: excluded by --exclude\n"
              "vyn-convert: ./fix.patch: a patch, whose every byte is data; left alone\n"
              "vyn-convert: ./image.png: holds a zero byte; passed over\n"
              "vyn-convert: ./testdata/t.py: in testdata/, test data kept byte for byte; passed "
              "over (--no-default-excludes takes it)\n"
              "vyn-convert: passed over 1 file that holds a zero byte\n");

    result = Run({"--infer-config", "--no-default-excludes", "-q"});
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(" from 4 text files. "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("# indent_style is mixed: tab in 2, space in 1 of 3 files with "
                              "indented lines; none reaches 80%\n"),
              std::string::npos)
        << result.out;
}

TEST_F(ConvertInferConfigTest, UnreadableFilesAreNamedAndTheRestInferred) {
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    WriteFile(folder_ / "keep.py", "if x:\n    y\n");
    WriteFile(folder_ / "locked.py", "if x:\n\ty\n");
    ASSERT_EQ(::chmod((folder_ / "locked.py").c_str(), 0600), 0);
    ProcessSetup asNobody;
    asNobody.user = kNobody;
    auto result = Run({"--infer-config"}, asNobody);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "vyn-convert: ./locked.py: Permission denied\n");
    EXPECT_NE(result.out.find(" from 1 text file. "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nindent_style = space\n"), std::string::npos) << result.out;

    result = Run({"--infer-config", "keep.py", "missing.py"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "vyn-convert: missing.py: No such file or directory\n");
    EXPECT_NE(result.out.find(" from 1 text file. "), std::string::npos) << result.out;
}

TEST_F(ConvertInferConfigTest, NoTextFileGivesOnlyRootAndSaysSo) {
    ASSERT_EQ(::mkdir((folder_ / "empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder_ / "blank").c_str(), 0755), 0);
    WriteFile(folder_ / "blank/__init__.py", "");
    WriteFile(folder_ / "data.bin", "\0\1\2"s);
    const std::string nothing =
        "vyn-convert: no text file to infer from; the .editorconfig holds only root = true\n";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"--infer-config", "empty"}, nothing},
        {{"--infer-config", "blank"}, nothing},  // an empty file tells nothing
        {{"--infer-config", "-q"}, nothing},     // said even when quiet
        {{"--infer-config"},
         "vyn-convert: passed over 1 file that holds a zero byte (--verbose names them)\n" +
             nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "root = true\n");
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
