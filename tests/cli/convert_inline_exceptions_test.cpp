// The real vyn-convert honouring the comments that keep lines out of its hands: --check, --diff
// and --in-place on one file holding every form, disable-file, and a comment whose words the
// 256 KiB read-chunk boundary cuts in two. Which lines each form keeps is inline_exceptions_test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CliTestSupport.h"

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;

class InlineExceptionsRun : public ::testing::Test {
  protected:
    ProcessResult Run(const std::vector<std::string>& arguments) {
        ProcessSetup setup;
        setup.workingFolder = folder_.path();
        return RunProcess(kProgram, arguments, setup);
    }

    TempFolder folder_;
};

// Every form in one file: --check lists only the lines no comment keeps, -i changes only them
// (trailing blanks and line ends included), --diff applied by patch gives what -i writes.
TEST_F(InlineExceptionsRun, CheckDiffAndFixLeaveTheKeptLinesAlone) {
    const std::string before =
        "\ta  \n"
        "\tb  // vyn-convert: disable-line\n"
        "# vyn-convert: disable-next-line\n"
        "\tc  \n"
        "/* vyn-convert: disable */\n"
        "\td  \n"
        "// vyn-convert: enable\n"
        "\te # editorconfig-checker-disable-line\n"
        "\tf  ";
    const std::string after =
        "  a\n"
        "\tb  // vyn-convert: disable-line\n"
        "# vyn-convert: disable-next-line\n"
        "\tc  \n"
        "/* vyn-convert: disable */\n"
        "\td  \n"
        "// vyn-convert: enable\n"
        "\te # editorconfig-checker-disable-line\n"
        "  f\n";
    const std::vector<std::string> options = {"--leading-only", "-w2", "--trim-trailing",
                                              "--final-newline=add"};
    WriteFile(folder_ / "t.txt", before);

    auto arguments = options;
    arguments.insert(arguments.end(), {"--check", "--format=gcc", "t.txt"});
    const auto check = Run(arguments);
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out,
              "t.txt:1:1: warning: tab in indentation [indent]\n"
              "t.txt:9:1: warning: tab in indentation [indent]\n");

    arguments = options;
    arguments.insert(arguments.end(), {"--diff", "t.txt"});
    const auto diff = Run(arguments);
    EXPECT_EQ(diff.exitCode, 1) << diff.err;
    WriteFile(folder_ / "patch", diff.out);
    const std::string patch = FindProgram("patch");
    if (!patch.empty()) {
        TempFolder copy;
        WriteFile(copy / "t.txt", before);
        ProcessSetup setup;
        setup.workingFolder = copy.path();
        ASSERT_EQ(RunProcess(patch, {"-s", "-p1", "-i", folder_ / "patch"}, setup).exitCode, 0);
        EXPECT_EQ(ReadFile(copy / "t.txt"), after);
    }

    arguments = options;
    arguments.insert(arguments.end(), {"-i", "--verbose", "t.txt"});
    const auto fix = Run(arguments);
    EXPECT_EQ(fix.exitCode, 0) << fix.err;
    EXPECT_EQ(ReadFile(folder_ / "t.txt"), after);
    EXPECT_NE(fix.err.find("t.txt: 4 lines kept as they are by disable comments"),
              std::string::npos)
        << fix.err;
}

TEST_F(InlineExceptionsRun, ADisableFileCommentLeavesTheFileAlone) {
    const std::string text = "\tx  \n# editorconfig-checker-disable-file\n";
    WriteFile(folder_ / "f.txt", text);
    const auto check = Run({"--check", "--trim-trailing", "f.txt"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "");
    const auto fix = Run({"-i", "--verbose", "--trim-trailing", "f.txt"});
    EXPECT_EQ(fix.exitCode, 0);
    EXPECT_NE(fix.err.find("f.txt: a disable-file comment keeps it as it is; left alone"),
              std::string::npos)
        << fix.err;
    EXPECT_EQ(ReadFile(folder_ / "f.txt"), text);
}

// vyn-convert reads a file in chunks of 256 KiB, and looks for the words of an exception in
// each chunk and across its start: a marker cut in two by the boundary still keeps its lines,
// in --check and in -i. Filler lines without tabs make the marker start where each cut wants.
TEST_F(InlineExceptionsRun, AMarkerAcrossTheReadChunkBoundaryIsHonoured) {
    constexpr std::size_t kBoundary = 256u << 10;
    const struct {
        const char* before;  // the text from the line before the marker to the marker
        const char* marker;
        std::size_t cut;    // bytes of the marker before the boundary
        const char* after;  // the rest of the marker's line and the lines after it
        bool wholeFile = false;
    } cases[] = {
        {"\tbefore\n# ", "vyn-convert: disable-next-line", 1, "\n\tkept\n\tafter\n"},
        {"\tbefore\n# ", "vyn-convert: disable-next-line", 6, "\n\tkept\n\tafter\n"},
        {"\tbefore\n# ", "vyn-convert: disable-next-line", 11, "\n\tkept\n\tafter\n"},
        {"\tbefore\n# ", "vyn-convert: disable-next-line", 12, "\n\tkept\n\tafter\n"},
        {"\tbefore\n# ", "vyn-convert: disable-next-line", 20, "\n\tkept\n\tafter\n"},
        {"\tbefore\n\tkept // ", "vyn-convert: disable-line", 4, "\n\tafter\n"},
        // No enable follows, as its words after the boundary would be found on their own.
        {"\tbefore\n/* ", "vyn-convert: disable", 9, " */\n\tkept\n\tkept to the end\n"},
        {"\tbefore\n# ", "editorconfig-checker-disable-next-line", 1, "\n\tkept\n\tafter\n"},
        {"\tbefore\n# ", "editorconfig-checker-disable-next-line", 13, "\n\tkept\n\tafter\n"},
        {"\tbefore\n# ", "editorconfig-checker-disable-next-line", 20, "\n\tkept\n\tafter\n"},
        {"\tbefore\n# ", "vyn-convert: disable-file", 5, "\n\tkept\n\tafter\n", true},
    };
    const std::string fillerLine = "no tab on this line\n";
    for (const auto& c : cases) {
        const std::string marker = c.marker, before = c.before;
        SCOPED_TRACE(marker + " cut after " + std::to_string(c.cut));
        const std::size_t fillerSize = kBoundary - c.cut - before.size();
        std::string text;
        while (fillerSize - text.size() > 2 * fillerLine.size())
            text += fillerLine;
        text += std::string(fillerSize - text.size() - 1, 'y') + "\n";
        text += before + marker + c.after;
        ASSERT_EQ(text.substr(kBoundary - c.cut, marker.size()), marker);
        // The lines with a tab that no comment keeps, and what -i makes of them.
        std::string fixed, rows;
        std::size_t line = 1;
        for (std::size_t at = 0; at < text.size(); ++line) {
            const std::size_t end = text.find('\n', at) + 1;
            std::string_view piece(text.data() + at, end - at);
            if (piece.substr(0, 7) == "\tbefore" || piece.substr(0, 6) == "\tafter") {
                fixed += "  ";
                piece.remove_prefix(1);
                rows +=
                    "t.txt:" + std::to_string(line) + ":1: warning: tab in indentation [indent]\n";
            }
            fixed += piece;
            at = end;
        }
        WriteFile(folder_ / "t.txt", text);

        const auto check = Run({"--leading-only", "-w2", "--check", "--format=gcc", "t.txt"});
        EXPECT_EQ(check.exitCode, c.wholeFile ? 0 : 1) << check.err;
        EXPECT_EQ(check.out, c.wholeFile ? "" : rows);
        const auto fix = Run({"--leading-only", "-w2", "-i", "t.txt"});
        EXPECT_EQ(fix.exitCode, 0) << fix.err;
        EXPECT_TRUE(ReadFile(folder_ / "t.txt") == (c.wholeFile ? text : fixed));
    }
}

}  // namespace
