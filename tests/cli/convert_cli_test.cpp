// The real vyn-convert binary on real files in a temporary folder: its options and exit codes,
// output equal to the engine's conversion, standard input and output, --in-place, --check,
// refused files, several files at once, a broken pipe and an interruption.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "VynVersion.h"
#include "support/CliTestSupport.h"

using engine::ConversionOptions;

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;
const std::string kHint = "Try 'vyn-convert --help' for more information.\n";

class ConvertCliTest : public ::testing::Test {
  protected:
    ProcessResult Run(const std::vector<std::string>& arguments, ProcessSetup setup = {}) {
        setup.workingFolder = folder_.path();
        return RunProcess(kProgram, arguments, setup);
    }
    ProcessResult RunWithInput(const std::vector<std::string>& arguments, const std::string& in) {
        ProcessSetup setup;
        setup.input = in;
        return Run(arguments, setup);
    }
    ino_t InodeOf(const std::string& name) {
        struct stat status;
        EXPECT_EQ(::stat((folder_ / name).c_str(), &status), 0);
        return status.st_ino;
    }

    TempFolder folder_;
};

TEST_F(ConvertCliTest, ValidOptionsConvertAsTheEngineDoes) {
    const struct {
        std::vector<std::string> arguments;
        ConversionOptions options;
    } cases[] = {
        {{}, Expand(8)},
        {{"--to-spaces"}, Expand(8)},
        {{"--to-tabs"}, Compress(8)},
        {{"-w", "4"}, Expand(4)},
        {{"-w3"}, Expand(3)},
        {{"--tab-width=2", "--strip-excess"}, Expand(2, true)},
        {{"--tab-width", "7", "--to-tabs", "--truncate-trailing"}, Compress(7, true)},
        {{"--to-tabs", "-w", "5", "-", "--to-tabs"}, Compress(5)},
        {{"-qj2", "--", "-"}, Expand(8)},
        {{"--jobs=3", "--quiet", "--strip-excess", "--to-spaces", "-w6"}, Expand(6, true)},
    };
    const std::string text = SampleText(50000, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto result = RunWithInput(c.arguments, text);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(result.out == Converted(text, c.options)) << "output differs";
    }
}

// A wrong command line prints the parser's message and the hint on standard error, nothing on
// standard output, and touches no file; every message is in command_line_test.
TEST_F(ConvertCliTest, AWrongCommandLineIsAUsageErrorWithAHint) {
    WriteFile(folder_ / "f.c", "\tx\n");
    const auto result = Run({"-i", "--allow-owner-change=yes", "f.c"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "vyn-convert: option '--allow-owner-change' doesn't allow an argument\n" + kHint);
    EXPECT_EQ(ReadFile(folder_ / "f.c"), "\tx\n");
}

TEST_F(ConvertCliTest, HelpAndVersion) {
    const auto help = Run({"--help", "--bogus"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: vyn-convert [OPTION]... [FILE]...\n", 0), 0u);
    EXPECT_NE(help.out.find("--truncate-trailing"), std::string::npos);
    EXPECT_NE(help.out.find("--allow-owner-change"), std::string::npos);
    const auto version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "vyn-convert (Vyn) " VYN_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// Files (mapped) and standard input (read in chunks) give the engine's bytes for every option.
TEST_F(ConvertCliTest, EveryModeAndWidthMatchesTheEngineForFilesAndStandardInput) {
    const std::string text = SampleText(40000, 3) + "   ";  // a run of spaces at the very end
    WriteFile(folder_ / "in.c", text);
    for (int width = 2; width <= 8; ++width) {
        const std::string w = std::to_string(width);
        const struct {
            std::vector<std::string> arguments;
            ConversionOptions options;
        } cases[] = {
            {{"-w", w}, Expand(width)},
            {{"-w", w, "--strip-excess"}, Expand(width, true)},
            {{"-w", w, "--to-tabs"}, Compress(width)},
            {{"-w", w, "--to-tabs", "--truncate-trailing"}, Compress(width, true)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.arguments));
            const std::string expected = Converted(text, c.options);
            auto arguments = c.arguments;
            arguments.push_back("in.c");
            const auto fromFile = Run(arguments);
            EXPECT_EQ(fromFile.exitCode, 0);
            EXPECT_TRUE(fromFile.out == expected) << "file output differs";
            const auto fromInput = RunWithInput(c.arguments, text);
            EXPECT_EQ(fromInput.exitCode, 0);
            EXPECT_TRUE(fromInput.out == expected) << "standard input output differs";
        }
    }
}

// A line of many megabytes without a newline streams through chunk after chunk, from a file
// and from standard input (past the amount held back before writing).
TEST_F(ConvertCliTest, AVeryLongLineStreams) {
    std::string line;
    while (line.size() < (18u << 20))
        line += "ab\t  c    \t\t d        ";
    WriteFile(folder_ / "line.txt", line);
    const auto fromFile = Run({"--to-tabs", "-w", "4", "line.txt"});
    EXPECT_EQ(fromFile.exitCode, 0);
    EXPECT_TRUE(fromFile.out == Converted(line, Compress(4))) << "file output differs";
    const auto fromInput = RunWithInput({"-w", "3", "--strip-excess"}, line);
    EXPECT_EQ(fromInput.exitCode, 0);
    EXPECT_TRUE(fromInput.out == Converted(line, Expand(3, true))) << "stdin output differs";
}

// A large file read chunk after chunk: short lines, a line of several megabytes in the middle and
// lone CR line ends all give the bytes of one pass, for output, --check and --in-place.
TEST_F(ConvertCliTest, ALargeFileGivesTheBytesOfOnePass) {
    std::string longLine;
    while (longLine.size() < (6u << 20))
        longLine += "x\t  y      \t";
    std::string crLines;
    while (crLines.size() < (1u << 20))
        crLines += "\t a   b\r  \tc\r";
    const std::string text = SampleText(9u << 19, 11) + "\n" + longLine + "\n" + crLines +
                             SampleText(2u << 20, 12) + "    ";
    WriteFile(folder_ / "large.c", text);
    const struct {
        std::vector<std::string> arguments;
        ConversionOptions options;
    } cases[] = {
        {{"-j", "3"}, Expand(8)},
        {{"-j", "3", "-w", "5", "--strip-excess"}, Expand(5, true)},
        {{"-j", "3", "--to-tabs", "-w", "4"}, Compress(4)},
        {{"-j", "3", "--to-tabs", "--truncate-trailing", "-w", "7"}, Compress(7, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        auto arguments = c.arguments;
        arguments.push_back("large.c");
        const auto result = Run(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.out == Converted(text, c.options)) << "output differs";
    }
    EXPECT_EQ(Run({"-j", "3", "--check", "large.c"}).out, "large.c\n");
    const auto inPlace = Run({"-j", "3", "-i", "--to-tabs", "large.c"});
    EXPECT_EQ(inPlace.exitCode, 0);
    EXPECT_TRUE(ReadFile(folder_ / "large.c") == Converted(text, Compress())) << "file differs";
}

TEST_F(ConvertCliTest, AFileWithAZeroByteIsRefusedAndTheOthersStillConvert) {
    WriteFile(folder_ / "a.c", "\tone\n");
    WriteFile(folder_ / "z.c", std::string("\tzero\n\0\tafter\n", 14));
    WriteFile(folder_ / "b.c", "\ttwo\n");
    const auto toOutput = Run({"a.c", "z.c", "b.c"});
    EXPECT_EQ(toOutput.exitCode, 2);
    EXPECT_EQ(toOutput.out, Converted("\tone\n", Expand()) + Converted("\ttwo\n", Expand()));
    EXPECT_EQ(toOutput.err, "vyn-convert: z.c: holds a zero byte at offset 6; not converted\n");

    const auto inPlace = Run({"-i", "a.c", "z.c", "b.c"});
    EXPECT_EQ(inPlace.exitCode, 2);
    EXPECT_EQ(inPlace.err, "vyn-convert: z.c: holds a zero byte at offset 6; not converted\n");
    EXPECT_EQ(ReadFile(folder_ / "a.c"), Converted("\tone\n", Expand()));
    EXPECT_EQ(ReadFile(folder_ / "z.c"), std::string("\tzero\n\0\tafter\n", 14));
    EXPECT_EQ(ReadFile(folder_ / "b.c"), Converted("\ttwo\n", Expand()));
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.c", "b.c", "z.c"}));
}

// Short standard input is held whole, so a zero byte refuses all of it; past the held amount
// the output stops at the zero byte, as the conversion of the text before it, with an error.
TEST_F(ConvertCliTest, AZeroByteOnStandardInput) {
    const auto shortInput = RunWithInput({}, std::string("\tab\0cd", 6));
    EXPECT_EQ(shortInput.exitCode, 2);
    EXPECT_EQ(shortInput.out, "");
    EXPECT_EQ(shortInput.err, "vyn-convert: -: holds a zero byte at offset 3; not converted\n");

    const std::string before = SampleText(17u << 20, 5) + "  ";
    const auto longInput = RunWithInput({"--to-tabs"}, before + std::string(1, '\0') + "\tmore");
    EXPECT_EQ(longInput.exitCode, 2);
    EXPECT_TRUE(longInput.out == Converted(before, Compress())) << "output differs";
    EXPECT_EQ(longInput.err, "vyn-convert: -: holds a zero byte at offset " +
                                 std::to_string(before.size()) + "; output stops before it\n");
}

TEST_F(ConvertCliTest, MissingFilesAndFoldersNameTheFileAndTheReason) {
    WriteFile(folder_ / "ok.c", "\tok\n");
    ASSERT_EQ(::mkdir((folder_ / "dir").c_str(), 0755), 0);
    for (const std::string mode : {"", "--check", "-i"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> arguments = {"missing.c", "dir", "ok.c"};
        if (!mode.empty())
            arguments.insert(arguments.begin(), mode);
        const auto result = Run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        // Converted text of many files on standard output would run together, so only there
        // is a folder refused; the other modes walk it (empty here).
        EXPECT_EQ(result.err,
                  "vyn-convert: missing.c: No such file or directory\n" +
                      std::string(mode.empty() ? "vyn-convert: dir: Is a directory\n" : "") +
                      std::string(mode == "--check" ? "vyn-convert: 1 of 2 files would change (1 "
                                                      "line); to change it: vyn-convert -i ok.c\n"
                                                    : ""));
        const std::string out = mode.empty()        ? Converted("\tok\n", Expand())
                                : mode == "--check" ? "ok.c\n"
                                                    : "";
        EXPECT_EQ(result.out, out);
    }
    EXPECT_EQ(ReadFile(folder_ / "ok.c"), Converted("\tok\n", Expand()));  // by the -i run
}

TEST_F(ConvertCliTest, InPlaceKeepsModeAndSymlinksAndLeavesUnchangedFilesAlone) {
    const std::string text = SampleText(3u << 20, 9);  // several chunks
    WriteFile(folder_ / "real.c", text);
    ASSERT_EQ(::chmod((folder_ / "real.c").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.c", (folder_ / "link.c").c_str()), 0);
    WriteFile(folder_ / "plain.c", "no tabs here\n");
    const ino_t plainInode = InodeOf("plain.c");

    const auto result = Run({"-i", "--to-tabs", "-w", "4", "link.c", "plain.c"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadFile(folder_ / "real.c") == Converted(text, Compress(4))) << "differs";
    struct stat status;
    ASSERT_EQ(::lstat((folder_ / "link.c").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::stat((folder_ / "real.c").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(InodeOf("plain.c"), plainInode);  // not rewritten
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"link.c", "plain.c", "real.c"}));
}

// A write that fails halfway (the file size limit) leaves the file byte for byte as it was.
// A normal user's -i on another user's group-writable file: the owner cannot be kept, so the file
// is refused with exit 2 and left as it was, unless --allow-owner-change lets it become theirs.
TEST_F(ConvertCliTest, InPlaceRefusesAnOwnerItCannotKeepUnlessAllowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
        std::string text;
        uid_t owner;
    } cases[] = {
        {{"-i", "f.c"},
         2,
         "vyn-convert: f.c: owner root (uid 0) cannot be kept; not replaced\n",
         "\tx\n",
         0},
        {{"-i", "--allow-owner-change", "f.c"}, 0, "", "        x\n", kNobody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        WriteFile(folder_ / "f.c", "\tx\n");
        ASSERT_EQ(::chown((folder_ / "f.c").c_str(), 0, kNoGroup), 0);
        ASSERT_EQ(::chmod((folder_ / "f.c").c_str(), 0664), 0);
        ProcessSetup setup;
        setup.user = kNobody;
        const auto result = Run(c.arguments, setup);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadFile(folder_ / "f.c"), c.text);
        struct stat status;
        ASSERT_EQ(::stat((folder_ / "f.c").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, kNoGroup);
        EXPECT_EQ(status.st_mode & 07777, 0664u);
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"f.c"});
    }
}

TEST_F(ConvertCliTest, AFailedInPlaceWriteLeavesTheFileIntact) {
    const std::string text = SampleText(300000, 4);
    WriteFile(folder_ / "big.c", text);
    WriteFile(folder_ / "small.c", "\ts\n");
    ProcessSetup setup;
    setup.fileSizeLimit = 100000;
    const auto result = Run({"-i", "big.c", "small.c"}, setup);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "vyn-convert: big.c: File too large\n");
    EXPECT_TRUE(ReadFile(folder_ / "big.c") == text) << "the file was changed";
    EXPECT_EQ(ReadFile(folder_ / "small.c"), Converted("\ts\n", Expand()));
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"big.c", "small.c"}));
}

TEST_F(ConvertCliTest, CheckListsTheFilesThatWouldChange) {
    WriteFile(folder_ / "tabs.c", "\tx\n");
    WriteFile(folder_ / "same.c", "x y\n");
    WriteFile(folder_ / "ends.c", "x   ");  // only the stripped end differs
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
        std::string err;  // the summary when something would change
    } cases[] = {
        {{"--check", "tabs.c", "same.c"},
         1,
         "tabs.c\n",
         "vyn-convert: 1 of 2 files would change (1 line); to change it: vyn-convert -i tabs.c\n"},
        {{"--check", "same.c"}, 0, "", ""},
        {{"--check", "--strip-excess", "same.c", "ends.c"},
         1,
         "ends.c\n",
         "vyn-convert: 1 of 2 files would change (1 line); to change it: vyn-convert "
         "--strip-excess -i ends.c\n"},
        {{"--check", "--to-tabs", "tabs.c", "same.c"}, 0, "", ""},
        {{"--check", "-q", "tabs.c"}, 1, "", ""},
        {{"--check", "-j", "2", "tabs.c", "same.c", "tabs.c"},
         1,
         "tabs.c\ntabs.c\n",
         "vyn-convert: 2 of 3 files would change (2 lines); to change it: vyn-convert -i "
         "tabs.c\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    const auto fromInput = RunWithInput({"--check", "-w", "4"}, "a\tb");
    EXPECT_EQ(fromInput.exitCode, 1);
    EXPECT_EQ(fromInput.out, "-\n");
    EXPECT_EQ(RunWithInput({"--check", "--strip-excess"}, "a b  ").exitCode, 1);
    EXPECT_EQ(RunWithInput({"--check", "--strip-excess"}, "a b ").exitCode, 0);
    EXPECT_EQ(ReadFile(folder_ / "tabs.c"), "\tx\n");
    EXPECT_EQ(ReadFile(folder_ / "ends.c"), "x   ");
}

// Files converted at once still reach standard output, and their messages standard error, in
// the order given: a large file first makes the small ones after it finish first and wait.
TEST_F(ConvertCliTest, SeveralFilesAtOnceComeOutInOrder) {
    std::vector<std::string> arguments = {"-j", "4"};
    std::string expected;
    for (int i = 0; i < 7; ++i) {
        const std::string name = "f" + std::to_string(i) + ".c";
        const std::string text = SampleText(i == 1 ? (12u << 20) : 1000u * (i + 1), i);
        WriteFile(folder_ / name, text);
        arguments.push_back(name);
        expected += Converted(text, Expand());
        if (i == 3)
            arguments.push_back("gone.c");
    }
    const auto result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out == expected) << "output out of order or wrong";
    EXPECT_EQ(result.err, "vyn-convert: gone.c: No such file or directory\n");
}

// The reader goes away: no crash, no message, status 2.
TEST_F(ConvertCliTest, ABrokenPipeEndsQuietlyWithStatusTwo) {
    WriteFile(folder_ / "big.c", SampleText(4u << 20, 2));
    ProcessSetup setup;
    setup.closeOutputAfter = 1;
    for (const std::string source : {"big.c", "-"}) {
        SCOPED_TRACE(source);
        if (source == "-")
            setup.input = SampleText(20u << 20, 2);
        const auto result = Run({source}, setup);
        EXPECT_EQ(result.termSignal, 0);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "");
    }
}

// SIGTERM as soon as the replacement's temporary file appears (an unnamed one gets its name only
// for the rename): the file is either untouched (the signal came first) or wholly converted (the
// rename won, whether or not the signal then ended the process), and no temporary file remains.
// A text file: a source file this large would be left alone, its literals too costly to find.
TEST_F(ConvertCliTest, SigtermDuringInPlaceLeavesTheOriginalOrTheWholeResult) {
    const std::string text = SampleText(40u << 20, 8);
    WriteFile(folder_ / "big.txt", text);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder_.path().c_str(), IN_CREATE), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder_.path().c_str()) != 0)
            _exit(126);
        ::execl(kProgram.c_str(), kProgram.c_str(), "-i", "big.txt", nullptr);
        _exit(127);
    }
    alignas(inotify_event) char events[4096];
    ASSERT_GT(::read(watch, events, sizeof events), 0);  // waits for the temporary file
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(watch);

    const std::string now = ReadFile(folder_ / "big.txt");
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_TRUE(now == text || now == Converted(text, Expand())) << "interrupted, half done";
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(now == Converted(text, Expand())) << "finished, yet not converted";
    }
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"big.txt"});
}

}  // namespace
