// The signal set-up of vyn-convert around a pending atomic replacement: a deadly signal removes
// the temporary file, and the target keeps its old bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "cli/Interrupts.h"
#include "posix/SafeReplace.h"
#include "support/CliTestSupport.h"

using clitest::ReadFile;
using clitest::TempFolder;
using clitest::WriteFile;

namespace {

// The process dies of SIGTERM in the middle of a replacement: the handler removes the
// temporary file, and the target keeps its old bytes.
TEST(Interrupts, ASignalMidReplacementRemovesTheTemporaryFile) {
    TempFolder folder;
    const std::string target = folder / "t";
    WriteFile(target, "old");
    const pid_t child = ::fork();
    if (child == 0) {
        InstallSignalHandlers();
        safe::AtomicFileWriter writer;
        if (writer.Open(target) || writer.Write("half", 4))
            _exit(3);
        if (::access(writer.temporaryPath().c_str(), F_OK) != 0)
            _exit(4);
        ::raise(SIGTERM);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t"});
}

}  // namespace
