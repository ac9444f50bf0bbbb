// AtomicFileWriter and ReplaceFileContents on real files in a temporary folder: new files,
// replacements that keep the mode bits, symlinks, targets that must be refused, and a failure
// injected at each system call, which must leave the old bytes and no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "posix/SafeReplace.h"
#include "support/TestFiles.h"

using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

class SafeReplaceTest : public ::testing::Test {
  protected:
    void TearDown() override { safe::SetFileSystemCalls(safe::SystemFileCalls()); }
    TempFolder folder_;
};

TEST_F(SafeReplaceTest, CreatesANewFileWithTheUmaskApplied) {
    const mode_t previous = ::umask(027);
    const auto error = safe::ReplaceFileContents(folder_ / "new.txt", "fresh", 5);
    ::umask(previous);
    ASSERT_FALSE(error) << error.reason;
    EXPECT_EQ(ReadFile(folder_ / "new.txt"), "fresh");
    EXPECT_EQ(ModeOf(folder_ / "new.txt"), 0640u);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"new.txt"});
}

TEST_F(SafeReplaceTest, ReplacingKeepsTheModeBitsAndCanEmptyAFile) {
    WriteFile(folder_ / "script", "old old old");
    ASSERT_EQ(::chmod((folder_ / "script").c_str(), 04751), 0);
    ASSERT_FALSE(safe::ReplaceFileContents(folder_ / "script", "new", 3));
    EXPECT_EQ(ReadFile(folder_ / "script"), "new");
    EXPECT_EQ(ModeOf(folder_ / "script"), 04751u);

    ASSERT_FALSE(safe::ReplaceFileContents(folder_ / "script", "", 0));
    EXPECT_EQ(ReadFile(folder_ / "script"), "");
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"script"});
}

TEST_F(SafeReplaceTest, ThroughASymlinkTheTargetIsReplacedAndTheLinkKept) {
    ASSERT_EQ(::mkdir((folder_ / "real").c_str(), 0755), 0);
    WriteFile(folder_ / "real/file.c", "old");
    ASSERT_EQ(::chmod((folder_ / "real/file.c").c_str(), 0600), 0);
    // A relative link to a relative link: both resolve from their own folder.
    ASSERT_EQ(::symlink("real/file.c", (folder_ / "hop").c_str()), 0);
    ASSERT_EQ(::symlink("hop", (folder_ / "link.c").c_str()), 0);

    safe::AtomicFileWriter writer;
    ASSERT_FALSE(writer.Open(folder_ / "link.c"));
    EXPECT_EQ(writer.resolvedTarget(), folder_ / "real/file.c");
    ASSERT_FALSE(writer.Write("new", 3));
    ASSERT_FALSE(writer.Commit());

    struct stat status;
    ASSERT_EQ(::lstat((folder_ / "link.c").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadFile(folder_ / "real/file.c"), "new");
    EXPECT_EQ(ModeOf(folder_ / "real/file.c"), 0600u);
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"hop", "link.c", "real"}));
}

TEST_F(SafeReplaceTest, ADanglingSymlinkGetsItsTargetCreated) {
    ASSERT_EQ(::symlink("missing.txt", (folder_ / "dangling").c_str()), 0);
    ASSERT_FALSE(safe::ReplaceFileContents(folder_ / "dangling", "made", 4));
    EXPECT_EQ(ReadFile(folder_ / "missing.txt"), "made");
    struct stat status;
    ASSERT_EQ(::lstat((folder_ / "dangling").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(SafeReplaceTest, TargetsThatAreNotRegularFilesAreRefused) {
    ASSERT_EQ(::mkdir((folder_ / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("folder", (folder_ / "link-to-folder").c_str()), 0);
    const struct {
        const char* name;
        int code;
    } cases[] = {{"folder", EISDIR}, {"fifo", EINVAL}, {"link-to-folder", EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = safe::ReplaceFileContents(folder_ / c.name, "x", 1);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.reason, std::strerror(c.code));
    }
    struct stat status;
    ASSERT_EQ(::lstat((folder_ / "fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"fifo", "folder", "link-to-folder"}));
}

TEST_F(SafeReplaceTest, AFolderThatDoesNotExistIsAnError) {
    const auto error = safe::ReplaceFileContents(folder_ / "no/such/file", "x", 1);
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_TRUE(folder_.Names().empty());
}

// Fails one chosen call with `failCode`, passing everything else to the real calls.
struct Injection {
    const char* step;
    int failCode;
};
Injection current;

bool FailsNow(const char* step) {
    if (std::strcmp(current.step, step) != 0)
        return false;
    errno = current.failCode;
    return true;
}

safe::FileSystemCalls InjectingCalls() {
    safe::FileSystemCalls calls = safe::SystemFileCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        return FailsNow("open") ? -1 : safe::SystemFileCalls().open(path, flags, mode);
    };
    calls.write = [](int fd, const void* data, size_t size) -> ssize_t {
        return FailsNow("write") ? -1 : safe::SystemFileCalls().write(fd, data, size);
    };
    calls.fsync = [](int fd) { return FailsNow("fsync") ? -1 : safe::SystemFileCalls().fsync(fd); };
    calls.fchmod = [](int fd, mode_t mode) {
        return FailsNow("fchmod") ? -1 : safe::SystemFileCalls().fchmod(fd, mode);
    };
    calls.close = [](int fd) {
        // A close that reports an error has still released the descriptor.
        const int result = safe::SystemFileCalls().close(fd);
        return FailsNow("close") ? -1 : result;
    };
    calls.rename = [](const char* from, const char* to) {
        return FailsNow("rename") ? -1 : safe::SystemFileCalls().rename(from, to);
    };
    return calls;
}

TEST_F(SafeReplaceTest, AFailureAtAnyStepLeavesTheOldBytesAndNoTemporaryFile) {
    const Injection cases[] = {{"open", EACCES}, {"fchmod", EPERM}, {"write", ENOSPC},
                               {"fsync", EIO},   {"close", EIO},    {"rename", EXDEV}};
    const std::string target = folder_ / "target.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        WriteFile(target, "the old bytes\n");
        current = c;
        safe::SetFileSystemCalls(InjectingCalls());
        const auto error = safe::ReplaceFileContents(target, "new bytes that must not land", 28);
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        EXPECT_EQ(error.code, c.failCode);
        EXPECT_EQ(error.reason, std::strerror(c.failCode));
        EXPECT_EQ(ReadFile(target), "the old bytes\n");
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"target.txt"});
    }
}

TEST_F(SafeReplaceTest, ShortAndInterruptedWritesAreCarriedOn) {
    safe::FileSystemCalls calls = safe::SystemFileCalls();
    calls.write = [](int fd, const void* data, size_t size) -> ssize_t {
        static int call = 0;
        if (++call % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return safe::SystemFileCalls().write(fd, data, size < 5 ? size : 5);  // short
    };
    safe::SetFileSystemCalls(calls);
    const std::string text = "a text longer than one short write\n";
    const auto error = safe::ReplaceFileContents(folder_ / "f", text.data(), text.size());
    safe::SetFileSystemCalls(safe::SystemFileCalls());
    ASSERT_FALSE(error) << error.reason;
    EXPECT_EQ(ReadFile(folder_ / "f"), text);
}

TEST_F(SafeReplaceTest, AnAbandonedWriterLeavesTheTargetAsItWas) {
    WriteFile(folder_ / "t", "old");
    {
        safe::AtomicFileWriter writer;
        ASSERT_FALSE(writer.Open(folder_ / "t"));
        ASSERT_FALSE(writer.Write("half", 4));
        EXPECT_EQ(folder_.Names().size(), 2u);  // the temporary file sits beside the target
    }
    EXPECT_EQ(ReadFile(folder_ / "t"), "old");
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"t"});
}

}  // namespace
