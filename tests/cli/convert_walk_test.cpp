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

// A file git tracks is taken although an ignore rule matches it, as git goes on tracking it: one
// added with -f in an ignored folder (whose other files stay passed over) and one named in
// .git/info/exclude after it was committed.
TEST_F(ConvertWalkTest, TrackedFilesAreTakenWhateverTheIgnoreRulesSay) {
    ASSERT_EQ(::mkdir((tree_ / "build/deeper").c_str(), 0755), 0);
    WriteFile(tree_ / "build/keep.c", kTabbed);
    WriteFile(tree_ / "build/deeper/kept.c", kTabbed);
    WriteFile(tree_ / "build/deeper/not.c", kTabbed);
    WriteFile(tree_ / "tracked.c", kTabbed);
    ASSERT_EQ(Git({"add", "-f", "build/keep.c", "build/deeper/kept.c", "tracked.c"}).exitCode, 0);
    ASSERT_EQ(Git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "f"}).exitCode, 0);
    WriteFile(tree_ / ".git/info/exclude", "secret.c\ntracked.c\n");
    ASSERT_EQ(Git({"ls-files", "build", "tracked.c"}).out,
              "build/deeper/kept.c\nbuild/keep.c\ntracked.c\n");

    const auto result = Run({"--check", "-z", "--verbose", "."});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              Names({"./-dash.c", "./bad\xff.c", "./build/deeper/kept.c", "./build/keep.c",
                     "./new\nline.c", "./new.c", "./src/a.c", "./tracked.c"}));
    for (const char* line : {"vyn-convert: ./build/out.c: ignored by git\n",
                             "vyn-convert: ./build/deeper/not.c: ignored by git\n",
                             "vyn-convert: ./secret.c: ignored by git\n"}) {
        EXPECT_NE(result.err.find(line), std::string::npos) << line << "in:\n" << result.err;
    }
    // From below the work tree's top, the same files are tracked.
    ProcessSetup setup;
    setup.workingFolder = tree_ / "build";
    EXPECT_EQ(RunProcess(kProgram, {"--check", "-z", "."}, setup).out,
              Names({"./deeper/kept.c", "./keep.c"}));
}

// --exclude and --include read a glob as git reads an ignore rule.
TEST_F(ConvertWalkTest, ExcludeAndIncludeGlobsStayWithinNamesAndFoldersEndWithASlash) {
    ASSERT_EQ(::mkdir((tree_ / "src/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tree_ / "src/a/src").c_str(), 0755), 0);
    WriteFile(tree_ / "src/a/y.c", kTabbed);
    WriteFile(tree_ / "src/a/src/z.c", kTabbed);
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> taken;
    } cases[] = {
        {{"--exclude=src/*.c"}, {"./src/a/src/z.c", "./src/a/y.c"}},
        {{"--exclude=/src/"}, {}},
        {{"--exclude=src/"}, {}},                                                 // at any depth
        {{"--exclude=a/src/"}, {"./src/a/src/z.c", "./src/a/y.c", "./src/a.c"}},  // anchored
        {{"--exclude=src/**/*.c"}, {}},
        {{"--exclude=src/**/y.c"}, {"./src/a/src/z.c", "./src/a.c"}},
        {{"--exclude=**/src/*.c"}, {"./src/a/y.c"}},
        {{"--exclude=*.c/"}, {"./src/a/src/z.c", "./src/a/y.c", "./src/a.c"}},  // files stay
        {{"--include=src/*.c"}, {"./src/a.c"}},
        {{"--include=src/a/"}, {"./src/a/src/z.c", "./src/a/y.c"}},
        {{"--include=src/a/**"}, {"./src/a/src/z.c", "./src/a/y.c"}},
        {{"--include=/src/a/src/"}, {"./src/a/src/z.c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> arguments = {"--check", "-z", "--include=src/**"};
        if (c.options[0].compare(0, 9, "--include") == 0)
            arguments.pop_back();
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(".");
        const auto result = Run(arguments);
        EXPECT_EQ(result.out, Names(c.taken)) << result.err;
    }
}

// A list of names is taken as a walk takes a tree: a link named there, or a name that goes through
// a linked folder, is passed over (--verbose says why) and the file outside is neither shown nor
// replaced; a FIFO is passed over without waiting for a writer. A FIFO named on the command line
// does not keep --check or --diff waiting either.
TEST_F(ConvertWalkTest, NamesFromAListFollowNoLinkAndWaitForNoFifo) {
    TempFolder outside;
    WriteFile(outside / "secret.c", "\tsecret\n");
    ASSERT_EQ(::symlink((outside / "secret.c").c_str(), (tree_ / "out.c").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (tree_ / "outdir").c_str()), 0);
    ASSERT_EQ(::mkfifo((tree_ / "fifo").c_str(), 0644), 0);
    const std::string list = Names({"out.c", "outdir/secret.c", "outdir", "fifo", "new.c"});
    for (const std::string mode : {"--diff", "--check", "-i"}) {
        SCOPED_TRACE(mode);
        ProcessSetup setup;
        setup.workingFolder = tree_.path();
        setup.input = list;
        setup.killAfterSeconds = 20;
        const auto result = RunProcess(kProgram, {mode, "--verbose", "--files0-from=-"}, setup);
        EXPECT_EQ(result.termSignal, 0) << "it hung";
        EXPECT_EQ(result.exitCode, mode == "-i" ? 0 : 1) << result.err;
        EXPECT_EQ(result.out.find("secret"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("new.c") != std::string::npos, mode != "-i") << result.out;
        for (const char* line : {"vyn-convert: out.c: symbolic link, not followed\n",
                                 "vyn-convert: outdir/secret.c: a symbolic link on its way, not "
                                 "followed\n",
                                 "vyn-convert: outdir: symbolic link, not followed\n",
                                 "vyn-convert: fifo: not a regular file\n"}) {
            EXPECT_NE(result.err.find(line), std::string::npos) << line << "in:\n" << result.err;
        }
        EXPECT_EQ(ReadFile(outside / "secret.c"), "\tsecret\n");
    }
    EXPECT_EQ(ReadFile(tree_ / "new.c"), kExpanded);

    for (const std::string mode : {"--diff", "--check", "-i"}) {
        SCOPED_TRACE(mode + " fifo");
        ProcessSetup setup;
        setup.workingFolder = tree_.path();
        setup.killAfterSeconds = 20;
        const auto named = RunProcess(kProgram, {mode, "fifo", "src/a.c"}, setup);
        EXPECT_EQ(named.termSignal, 0) << "it hung";
        EXPECT_EQ(named.exitCode, mode == "-i" ? 2 : 1) << named.err;
    }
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
