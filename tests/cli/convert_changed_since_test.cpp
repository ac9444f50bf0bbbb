// --changed-since=REV on a git fixture with a staged, an unstaged and an untracked edit, and a file
// left as it was: --check lists only the lines added or changed since REV, -i changes only them,
// a file unchanged since then is left alone; a revision that does not exist, or a file outside
// the work tree, is refused with the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/CliTestSupport.h"

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;

class ChangedSince : public ::testing::Test {
  protected:
    void SetUp() override {
        git_ = FindProgram("git");
        if (git_.empty())
            GTEST_SKIP() << "git is not installed";
        ASSERT_EQ(::mkdir((folder_ / "tree").c_str(), 0755), 0);
        tree_ = folder_ / "tree";
        Git({"init", "-q"});
        Git({"config", "user.email", "test@example.org"});
        Git({"config", "user.name", "test"});
        WriteFile(tree_ + "/edited.c", "\ta\n\tb\n\tc\n\td\n");
        WriteFile(tree_ + "/kept.c", "\tk\n");
        Git({"add", "-A"});
        Git({"commit", "-q", "-m", "first"});
        // Line 2 changed and staged, line 4 changed again without staging, line 5 added.
        WriteFile(tree_ + "/edited.c", "\ta\n\tB\n\tc\n\td\n");
        Git({"add", "edited.c"});
        WriteFile(tree_ + "/edited.c", "\ta\n\tB\n\tc\n\tD\n\te\n");
        WriteFile(tree_ + "/untracked.c", "\tnew\n");
    }

    void Git(const std::vector<std::string>& arguments) {
        ProcessSetup setup;
        setup.workingFolder = tree_;
        const auto result = RunProcess(git_, arguments, setup);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        ProcessSetup setup;
        setup.workingFolder = tree_;
        return RunProcess(kProgram, arguments, setup);
    }

    TempFolder folder_;
    std::string tree_, git_;
};

TEST_F(ChangedSince, OnlyTheLinesChangedSinceTheRevisionAreCheckedAndFixed) {
    const auto check =
        Run({"--check", "--format=gcc", "--leading-only", "-w", "2", "--changed-since=HEAD", "."});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out,
              "./edited.c:2:1: warning: tab in indentation [indent]\n"
              "./edited.c:4:1: warning: tab in indentation [indent]\n"
              "./edited.c:5:1: warning: tab in indentation [indent]\n"
              "./untracked.c:1:1: warning: tab in indentation [indent]\n");
    EXPECT_NE(check.err.find("to change it: vyn-convert '--changed-since=HEAD' --leading-only "
                             "-w2 -i .\n"),
              std::string::npos)
        << check.err;

    const auto fix = Run({"-i", "--leading-only", "-w", "2", "--changed-since", "HEAD", "."});
    EXPECT_EQ(fix.exitCode, 0) << fix.err;
    EXPECT_EQ(ReadFile(tree_ + "/edited.c"), "\ta\n  B\n\tc\n  D\n  e\n");
    EXPECT_EQ(ReadFile(tree_ + "/untracked.c"), "  new\n");
    EXPECT_EQ(ReadFile(tree_ + "/kept.c"), "\tk\n");

    const auto again = Run({"--check", "--leading-only", "-w", "2", "--changed-since=HEAD", "."});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
}

// A rule no conversion fixes is held only to the lines changed since the revision too: a long
// line that was there before is not found, nor a file that did not change.
TEST_F(ChangedSince, LongLinesAreFoundOnlyWhereTheyChanged) {
    WriteFile(tree_ + "/.editorconfig", "root = true\n[*.c]\nmax_line_length = 4\n");
    WriteFile(tree_ + "/long.c", "long line\nb\n");
    Git({"add", "long.c"});
    Git({"commit", "-q", "-m", "long"});
    WriteFile(tree_ + "/long.c", "long line\nlonger line\n");
    const auto check = Run(
        {"--check", "--format=gcc", "--editorconfig", "--changed-since=HEAD", "long.c", "kept.c"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out,
              "long.c:2:5: warning: line is 11 columns long, past the limit of 4 "
              "(max_line_length = 4, .editorconfig:3) [max-line-length]\n");
    WriteFile(tree_ + "/long.c", "long line\nb\n");
    const auto clean = Run({"--check", "--editorconfig", "--changed-since=HEAD", "long.c"});
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
}

TEST_F(ChangedSince, WhatItCannotGoByIsRefused) {
    WriteFile(folder_ / "outside.c", "\tx\n");
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"--check", "--changed-since=no-such-revision", "."},
         2,
         "vyn-convert: --changed-since=no-such-revision: no revision 'no-such-revision'"},
        {{"--check", "--changed-since=HEAD", "edited.c", "../outside.c"},
         2,
         "../outside.c: not in the git work tree"},
        {{"--changed-since=HEAD", "edited.c"},
         2,
         "vyn-convert: --changed-since works only with --in-place, --check or --diff\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

}  // namespace
