// The process-wide set-up of vyn-convert: a deadly signal in the middle of a replacement removes
// the temporary file, named or not, whatever the signal, even while another thread is giving one
// a name and while a batch of replacements waits; closed standard descriptors are opened on
// /dev/null; and the progress line goes only to a terminal that does not also show the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/Interrupts.h"
#include "cli/RunConvert.h"
#include "posix/FileSystemCalls.h"
#include "posix/SafeReplace.h"
#include "support/CliTestSupport.h"

using namespace cli;

using clitest::ReadFile;
using clitest::TempFolder;
using clitest::WriteFile;

namespace {

// Runs `body` in a child process and returns how it ended: its exit code, or 128 + the signal.
template <typename Body>
int InChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore = {0, 0};  // SIGQUIT and the like would leave a core file
        ::setrlimit(RLIMIT_CORE, &noCore);
        _exit(body());
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The process dies of a signal in the middle of a replacement: the target keeps its old bytes
// and no temporary file stays, for every signal that ends a process and can be caught, with the
// file system's unnamed temporary files and without them.
TEST(Interrupts, ASignalMidReplacementRemovesTheTemporaryFile) {
    TempFolder folder;
    const std::string target = folder / "t";
    for (const bool named : {false, true}) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF}) {
            SCOPED_TRACE(std::string(named ? "named " : "unnamed ") + strsignal(signal));
            WriteFile(target, "old");
            const int ended = InChild([&] {
                InstallSignalHandlers();
                if (named)
                    safe::SetFileSystemCalls(safe::WithoutUnnamedFiles());
                safe::AtomicFileWriter writer;
                if (writer.Open(target) || writer.Write("half", 4))
                    return 3;
                if (writer.temporaryPath().empty() == named)
                    return 4;
                ::raise(signal);
                return 5;
            });
            EXPECT_EQ(ended, 128 + signal);
            EXPECT_EQ(ReadFile(target), "old");
            EXPECT_EQ(folder.Names(), std::vector<std::string>{"t"});
        }
    }
}

// One thread is creating its named temporary file when another takes the signal: the handler
// waits for the name to exist and removes it, and no temporary file outlives the process.
std::atomic<int> stage{0};  // 1: the creation has begun; 2: the signal may come

TEST(Interrupts, ATemporaryFileBeingNamedOnAnotherThreadIsRemovedToo) {
    TempFolder folder;
    WriteFile(folder / "a", "old a");
    WriteFile(folder / "b", "old b");
    const int ended = InChild([&] {
        InstallSignalHandlers();
        safe::FileSystemCalls calls = safe::WithoutUnnamedFiles();
        calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = EOPNOTSUPP;
                return -1;
            }
            stage.store(1);
            while (stage.load() != 2) {
            }
            return safe::SystemFileCalls().openat(folder, name, flags, mode);
        };
        safe::SetFileSystemCalls(calls);
        std::thread creator([&] {
            safe::AtomicFileWriter writer;
            writer.Open(folder / "b");
            while (true) {  // the process ends while this thread holds its temporary file
            }
        });
        while (stage.load() != 1) {
        }
        stage.store(2);
        ::raise(SIGTERM);
        creator.join();
        return 5;
    });
    EXPECT_EQ(ended, 128 + SIGTERM);
    EXPECT_EQ(ReadFile(folder / "b"), "old b");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a", "b"}));
}

// The process dies of a signal while a batch of replacements waits, written whole, to be made
// durable and exchanged: every target keeps its old bytes and no temporary file stays, named or
// not.
TEST(Interrupts, ASignalWhileABatchWaitsLeavesEveryFileAsItWas) {
    TempFolder folder;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const std::vector<std::string> names = {"a.c", "b.c", "c.c"};
        for (const auto& name : names)
            WriteFile(folder / name, "old\n");
        const int ended = InChild([&] {
            InstallSignalHandlers();
            if (named)
                safe::SetFileSystemCalls(safe::WithoutUnnamedFiles());
            safe::CommitBatch batch;
            for (const auto& name : names) {
                safe::AtomicFileWriter writer;
                if (writer.Open(folder / name) || writer.Write("new\n", 4) || writer.Prepare())
                    return 3;
                batch.Add(std::move(writer));
            }
            if (folder.Names().size() != (named ? 2 : 1) * names.size())
                return 4;
            ::raise(SIGINT);
            return 5;
        });
        EXPECT_EQ(ended, 128 + SIGINT);
        for (const auto& name : names)
            EXPECT_EQ(ReadFile(folder / name), "old\n");
        EXPECT_EQ(folder.Names(), names);
    }
}

// Standard input, output and error closed at start-up are opened on /dev/null, so that no file
// opened later takes their numbers and receives messages meant for standard error; writes to a
// closed output still fail.
TEST(Interrupts, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    for (const int closed : {0, 1, 2, 7}) {  // 7: all three
        SCOPED_TRACE(closed);
        const int ended = InChild([&] {
            for (int fd = 0; fd <= 2; ++fd) {
                if (closed == fd || closed == 7)
                    ::close(fd);
            }
            OpenMissingStandardDescriptors();
            for (int fd = 0; fd <= 2; ++fd) {
                char link[64] = {};
                const std::string proc = "/proc/self/fd/" + std::to_string(fd);
                if (::readlink(proc.c_str(), link, sizeof link - 1) < 0)
                    return 10 + fd;
                if ((closed == fd || closed == 7) && std::strcmp(link, "/dev/null") != 0)
                    return 20 + fd;
                // What was written to a closed output still fails, so it is not taken as done.
                if ((closed == fd || closed == 7) && fd > 0 &&
                    !(::write(fd, "x", 1) < 0 && errno == EBADF))
                    return 40 + fd;
            }
            return ::open("/dev/null", O_RDONLY) > 2 ? 0 : 30;  // a new file never takes 0-2
        });
        EXPECT_EQ(ended, 0);
    }
}

// The progress line needs standard error on a terminal that is not also standard output.
TEST(Interrupts, TheProgressLineGoesOnlyToATerminalOfItsOwn) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    EXPECT_TRUE(ProgressLineFits(null, terminal));
    EXPECT_TRUE(ProgressLineFits(pipe[1], terminal));
    EXPECT_FALSE(ProgressLineFits(terminal, terminal));
    EXPECT_FALSE(ProgressLineFits(terminal, null));
    EXPECT_FALSE(ProgressLineFits(terminal, pipe[1]));
    for (const int fd : {master, terminal, null, pipe[0], pipe[1]})
        ::close(fd);
}

}  // namespace
