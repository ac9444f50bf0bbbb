// The hooks this repository offers the pre-commit framework (.pre-commit-hooks.yaml), run by the
// real pre-commit where it is installed, on a fixture repository with an .editorconfig: the check
// hook fails and names the line, the fix hook rewrites the file, a second check passes; and the
// README's local hook, copied from the README itself, does the same without fetching anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/CliTestSupport.h"

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;
const std::string kSourceDir = VYN_SOURCE_DIR;

class PreCommitHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        preCommit_ = FindProgram("pre-commit");
        git_ = FindProgram("git");
        if (preCommit_.empty() || git_.empty())
            GTEST_SKIP() << "pre-commit or git is not installed";
        if (!std::filesystem::exists(kSourceDir + "/.git"))
            GTEST_SKIP() << "the sources are not a git repository";
        WriteFile(repository_ / ".editorconfig",
                  "root = true\n[*.c]\nindent_style = space\nindent_size = 4\n");
        WriteFile(repository_ / "a.c", "\tx\n");
        ASSERT_EQ(Git({"init", "-q"}).exitCode, 0);
        ASSERT_EQ(Git({"add", "-A"}).exitCode, 0);
    }

    ProcessResult Git(const std::vector<std::string>& arguments) {
        ProcessSetup setup;
        setup.workingFolder = repository_.path();
        return RunProcess(git_, arguments, setup);
    }

    // pre-commit with the vyn-convert under test first on PATH and its cache in a folder of ours.
    ProcessResult PreCommit(const std::vector<std::string>& arguments) {
        const std::string folder = std::filesystem::path(kProgram).parent_path();
        const char* path = std::getenv("PATH");
        std::vector<std::string> command = {
            "PATH=" + folder + ":" + (path ? path : "/usr/bin:/bin"),
            "PRE_COMMIT_HOME=" + cache_ / "pre-commit", "HOME=" + cache_.path(), preCommit_};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ProcessSetup setup;
        setup.workingFolder = repository_.path();
        setup.killAfterSeconds = 120;
        return RunProcess("/usr/bin/env", command, setup);
    }

    TempFolder repository_, cache_;
    std::string preCommit_, git_;
};

const std::string kRow =
    "a.c:1:1: warning: tab in indentation (indent_style = space, .editorconfig:3) [indent]";

TEST_F(PreCommitHooks, TheRepositorysHooksCheckAndFix) {
    const auto check = PreCommit({"try-repo", kSourceDir, "vyn-convert-check", "--files", "a.c"});
    EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
    EXPECT_NE(check.out.find(kRow), std::string::npos) << check.out;

    const auto fix = PreCommit({"try-repo", kSourceDir, "vyn-convert-fix", "--files", "a.c"});
    EXPECT_EQ(fix.exitCode, 1) << fix.out;  // pre-commit fails a hook that changed files
    EXPECT_NE(fix.out.find("files were modified by this hook"), std::string::npos) << fix.out;
    EXPECT_EQ(ReadFile(repository_ / "a.c"), "    x\n");

    const auto again = PreCommit({"try-repo", kSourceDir, "vyn-convert-check", "--files", "a.c"});
    EXPECT_EQ(again.exitCode, 0) << again.out;
}

// The README's `repo: local` block, taken from the README as it stands.
std::string ReadmeLocalHook() {
    const std::string readme = ReadFile(kSourceDir + "/README.md");
    const std::size_t local = readme.find("- repo: local");
    if (local == std::string::npos)
        return "";
    const std::size_t end = readme.find("```", local);
    return readme.substr(local, end == std::string::npos ? std::string::npos : end - local);
}

TEST_F(PreCommitHooks, TheReadmesLocalHookChecks) {
    const std::string hook = ReadmeLocalHook();
    ASSERT_FALSE(hook.empty()) << "the README shows no local hook";
    WriteFile(repository_ / ".pre-commit-config.yaml", "repos:\n" + hook);
    ASSERT_EQ(Git({"add", "-A"}).exitCode, 0);
    const auto check = PreCommit({"run", "--all-files"});
    EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
    EXPECT_NE(check.out.find(kRow), std::string::npos) << check.out;
}

}  // namespace
