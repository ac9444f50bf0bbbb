// The real vyn-convert walking a folder: one git work tree holding every kind of file a walk
// meets (nested and global ignore rules, an ignored folder, an untracked file, a file that holds
// a zero byte, a Makefile, a symbolic-link loop and a link to a file, a version-control folder,
// names that begin with '-', hold a line feed or are not UTF-8), and the exact files taken, in
// path order, with and without --no-ignore, by --exclude, --include and --files0-from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/CliTestSupport.h"

using namespace clitest;

using namespace std::string_literals;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;
const std::string kTabbed = "\tx\n", kExpanded = "        x\n";

class ConvertWalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // git's global excludes file is looked for under HOME: the test's own.
        ::setenv("HOME", home_.path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("GIT_DIR");
        ::unsetenv("GIT_WORK_TREE");
        ASSERT_EQ(::mkdir((home_ / ".config").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((home_ / ".config/git").c_str(), 0755), 0);
        WriteFile(home_ / ".config/git/ignore", "*.bak\n");

        ASSERT_EQ(Git({"init", "-q", "."}).exitCode, 0);
        WriteFile(tree_ / ".gitignore", "build/\n*.log\n");
        WriteFile(tree_ / ".git/info/exclude", "secret.c\n");
        for (const char* folder : {"src", "build", ".hg"})
            ASSERT_EQ(::mkdir((tree_ / folder).c_str(), 0755), 0);
        WriteFile(tree_ / "src/.gitignore", "gen.c\n");
        for (const char* name :
             {"src/a.c", "src/gen.c", "build/out.c", "x.log", "secret.c", "old.bak", "new.c",
              "-dash.c", "new\nline.c", "bad\xff.c", ".hg/x.c"}) {
            WriteFile(tree_ / name, kTabbed);
        }
        WriteFile(tree_ / "image.bin", "\tGIF\n\0\t"s);
        WriteFile(tree_ / "Makefile", "all:\n\techo done\n");
        ASSERT_EQ(::symlink(".", (tree_ / "loop").c_str()), 0);
        ASSERT_EQ(::symlink("src/a.c", (tree_ / "link.c").c_str()), 0);
        ASSERT_EQ(Git({"add", ".gitignore", "src/a.c", "Makefile"}).exitCode, 0);
        ASSERT_EQ(Git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "t"}).exitCode,
                  0);  // new.c and the others stay untracked
    }

    ProcessResult Git(const std::vector<std::string>& arguments) {
        ProcessSetup setup;
        setup.workingFolder = tree_.path();
        return RunProcess("/usr/bin/git", arguments, setup);
    }

    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& in = "") {
        ProcessSetup setup;
        setup.workingFolder = tree_.path();
        setup.input = in;
        return RunProcess(kProgram, arguments, setup);
    }

    static std::string Names(const std::vector<std::string>& names) {
        std::string joined;
        for (const auto& name : names)
            joined += name + '\0';
        return joined;
    }

    TempFolder home_, tree_;
};

const std::vector<std::string> kTaken = {"./-dash.c", "./bad\xff.c", "./new\nline.c", "./new.c",
                                         "./src/a.c"};
const std::vector<std::string> kTakenWithoutIgnoring = {
    "./-dash.c", "./bad\xff.c", "./build/out.c", "./new\nline.c", "./new.c",
    "./old.bak", "./secret.c",  "./src/a.c",     "./src/gen.c",   "./x.log"};

TEST_F(ConvertWalkTest, TakesWhatGitDoesNotIgnoreInPathOrderWhateverTheJobs) {
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> taken;
        bool imageTaken = true;  // image.bin is walked to, then passed over as not text
    } cases[] = {
        {{}, kTaken},
        {{"--no-ignore"}, kTakenWithoutIgnoring},
        {{"--exclude=src", "--exclude=-*"}, {"./bad\xff.c", "./new\nline.c", "./new.c"}},
        {{"--include=src/*"}, {"./src/a.c"}, false},
        {{"--no-ignore", "--include=*.c", "--exclude=b*"},
         {"./-dash.c", "./new\nline.c", "./new.c", "./secret.c", "./src/a.c", "./src/gen.c"},
         false},
    };
    for (const auto& c : cases) {
        for (const std::string jobs : {"-j1", "-j4"}) {
            SCOPED_TRACE(::testing::PrintToString(c.options) + jobs);
            std::vector<std::string> arguments = {"--check", "-z", jobs};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.push_back(".");
            const auto result = Run(arguments);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, Names(c.taken));
            EXPECT_EQ(
                result.err.find("passed over 1 file that holds a zero byte") != std::string::npos,
                c.imageTaken)
                << result.err;
        }
    }
}

TEST_F(ConvertWalkTest, InPlaceChangesOnlyTheTakenFilesAndLeavesLinksAndMakefileTabs) {
    const auto result = Run({"-i", "."});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const auto& name : kTaken) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(tree_ / name), kExpanded);
    }
    for (const char* name :
         {"build/out.c", "x.log", "secret.c", "old.bak", "src/gen.c", ".hg/x.c"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(tree_ / name), kTabbed);
    }
    EXPECT_EQ(ReadFile(tree_ / "Makefile"), "all:\n\techo done\n");
    EXPECT_EQ(ReadFile(tree_ / "image.bin"), "\tGIF\n\0\t"s);
    struct stat status;
    ASSERT_EQ(::lstat((tree_ / "link.c").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(Run({"--check", "."}).exitCode, 0);

    // The Makefile's tabs go only when asked; its other fixes apply either way.
    WriteFile(tree_ / "Makefile", "all: \n\techo done\n");
    EXPECT_EQ(Run({"-i", "--trim-trailing", "."}).exitCode, 0);
    EXPECT_EQ(ReadFile(tree_ / "Makefile"), "all:\n\techo done\n");
    EXPECT_EQ(Run({"-i", "--no-default-excludes", "."}).exitCode, 0);
    EXPECT_EQ(ReadFile(tree_ / "Makefile"), "all:\n        echo done\n");
}

// image.bin's first line would change: its row must not come out before its zero byte is seen.
TEST_F(ConvertWalkTest, RowsAndDiffsNeverShowAFileThatIsNotText) {
    for (const std::string mode : {"--format=gcc", "--format=json", "--diff"}) {
        SCOPED_TRACE(mode);
        const auto result =
            Run({mode == "--diff" ? "--diff" : "--check", mode, "--include=*.*", "."});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.out.find("image.bin"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("src/a.c"), std::string::npos) << result.out;
    }
}

TEST_F(ConvertWalkTest, VerboseSaysWhyEachFileWasPassedOver) {
    const auto result = Run({"--check", "--verbose", "-q", "."});
    EXPECT_EQ(result.exitCode, 1);
    for (const char* line : {
             "vyn-convert: ./.git/: version-control folder\n",
             "vyn-convert: ./.hg/: version-control folder\n",
             "vyn-convert: ./build/: ignored by git\n",
             "vyn-convert: ./link.c: symbolic link, not followed\n",
             "vyn-convert: ./loop: symbolic link, not followed\n",
             "vyn-convert: ./old.bak: ignored by git\n",
             "vyn-convert: ./secret.c: ignored by git\n",
             "vyn-convert: ./src/gen.c: ignored by git\n",
             "vyn-convert: ./image.bin: holds a zero byte; passed over\n",
             "vyn-convert: ./Makefile: tabs are syntax here; indentation left as it is "
             "(--no-default-excludes converts it)\n",
         }) {
        EXPECT_NE(result.err.find(line), std::string::npos) << line << "in:\n" << result.err;
    }
}

TEST_F(ConvertWalkTest, NamesFromAListAreTakenAsGivenAndFilesThatAreNotTextPassedOver) {
    const auto result = Run({"--check", "--files0-from=-"},
                            Names({"build/out.c", "image.bin", "src/a.c", "Makefile", "-dash.c"}));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "build/out.c\nsrc/a.c\n-dash.c\n");
    EXPECT_NE(result.err.find("vyn-convert: 3 of 4 files would change"), std::string::npos)
        << result.err;

    // Named one by one, a file that holds a zero byte is still refused.
    const auto named = Run({"--check", "image.bin", "src/a.c"});
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_NE(named.err.find("image.bin: holds a zero byte"), std::string::npos) << named.err;

    WriteFile(tree_ / "list", Names({"new.c", "x.log"}));
    EXPECT_EQ(Run({"--check", "--files0-from", "list"}).out, "new.c\nx.log\n");
    const auto missing = Run({"--check", "--files0-from=nothing"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "vyn-convert: nothing: No such file or directory\n");
    EXPECT_EQ(Run({"--check", "--files0-from=list", "new.c"}).exitCode, 2);
}

// A walk holds one folder open at a time and each job one file, so 10,000 files in nested
// folders are checked under a limit of 32 open descriptors; a descriptor kept for each file
// would run out within 32 files, so -i is shown on 1,000 of them (each written and synced,
// which is slow), every one changed and no temporary file left.
TEST_F(ConvertWalkTest, TenThousandFilesNeedFewDescriptors) {
    TempFolder big;
    for (int a = 0; a < 10; ++a) {
        const std::string outer = big / ("d" + std::to_string(a));
        ASSERT_EQ(::mkdir(outer.c_str(), 0755), 0);
        for (int b = 0; b < 10; ++b) {
            const std::string inner = outer + "/e" + std::to_string(b);
            ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);
            for (int c = 0; c < 100; ++c)
                WriteFile(inner + "/f" + std::to_string(c), kTabbed);
        }
    }
    ProcessSetup setup;
    setup.workingFolder = big.path();
    setup.openFilesLimit = 32;
    const auto check = RunProcess(kProgram, {"--check", "-j8", "-z", "."}, setup);
    EXPECT_EQ(check.exitCode, 1) << check.err.substr(0, 500);
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\0'), 10000);

    const auto result = RunProcess(kProgram, {"-i", "-j8", "d0"}, setup);
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 500);
    std::size_t changed = 0;
    for (int b = 0; b < 10; ++b) {
        for (int c = 0; c < 100; ++c) {
            const std::string name = "d0/e" + std::to_string(b) + "/f" + std::to_string(c);
            changed += ReadFile(big / name) == kExpanded;
        }
    }
    EXPECT_EQ(changed, 1000u);
    // Any temporary file left behind would be one file more.
    const auto all = RunProcess("/usr/bin/find", {big.path(), "-type", "f", "-printf", "."});
    EXPECT_EQ(all.out.size(), 10000u);
}

TEST_F(ConvertWalkTest, OutsideAWorkTreeOnlyVersionControlFoldersAreSkipped) {
    ASSERT_EQ(std::system(("rm -rf '" + tree_.path() + "/.git'").c_str()), 0);
    const auto result = Run({"--check", "-z", "."});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, Names(kTakenWithoutIgnoring));
}

}  // namespace

// git is asked only by a walk: converting named files never loads libgit2 (loading it costs
// more than converting megabytes), while a walk loads it and still honours its rules.
TEST_F(ConvertWalkTest, OnlyAWalkLoadsGit) {
    const auto loaded = [&](const std::vector<std::string>& arguments) {
        ::setenv("LD_DEBUG", "files", 1);  // the loader tells each library it loads
        const ProcessResult result = Run(arguments);
        ::unsetenv("LD_DEBUG");
        return result.err.find("libgit2") != std::string::npos;
    };
    EXPECT_FALSE(loaded({"--to-spaces", "src/a.c"}));
    EXPECT_FALSE(loaded({"--check", "src/a.c", "new.c"}));
    EXPECT_TRUE(loaded({"--check", "-z", "."}));
    EXPECT_FALSE(loaded({"--check", "--no-ignore", "-z", "."}));
    EXPECT_EQ(Run({"--check", "-z", "."}).out, Names(kTaken));
}
