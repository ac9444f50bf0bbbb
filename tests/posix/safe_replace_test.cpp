// AtomicFileWriter and ReplaceFileContents on real files in a temporary folder: new files,
// replacements that keep owner, group, mode, ACL and attributes (as root and as an unprivileged
// user), symlinks, targets that must be refused, names swapped or files changed meanwhile, hard
// links, and a failure injected at each system call, which must leave the old bytes and no
// temporary file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <attr/error_context.h>

#include "posix/FileSystemCalls.h"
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
    calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        return FailsNow("open") ? -1 : safe::SystemFileCalls().openat(folder, name, flags, mode);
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
    calls.renameat2 = [](int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
        return FailsNow("rename")
                   ? -1
                   : safe::SystemFileCalls().renameat2(fromFolder, from, toFolder, to, flags);
    };
    calls.linkat = [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        return FailsNow("linkat")
                   ? -1
                   : safe::SystemFileCalls().linkat(fromFolder, from, toFolder, to, flags);
    };
    calls.permCopy = [](const char* fromPath, int from, const char* toPath, int to,
                        error_context* context) {
        return FailsNow("permCopy")
                   ? -1
                   : safe::SystemFileCalls().permCopy(fromPath, from, toPath, to, context);
    };
    calls.attrCopy = [](const char* fromPath, int from, const char* toPath, int to,
                        int (*check)(const char*, error_context*), error_context* context) {
        return FailsNow("attrCopy")
                   ? -1
                   : safe::SystemFileCalls().attrCopy(fromPath, from, toPath, to, check, context);
    };
    calls.fstat = [](int fd, struct stat* status) {
        return FailsNow("fstat") ? -1 : safe::SystemFileCalls().fstat(fd, status);
    };
    return calls;
}

TEST_F(SafeReplaceTest, AFailureAtAnyStepLeavesTheOldBytesAndNoTemporaryFile) {
    const std::string target = folder_ / "target.txt";
    const std::string cannotCreate =
        "cannot create a temporary file in " + folder_.path() + ": " + std::strerror(EACCES);
    const struct {
        Injection injection;
        std::string reason;  // empty: strerror of the code
    } cases[] = {{{"open", EACCES}, cannotCreate},
                 {{"fchmod", EPERM}, ""},
                 {{"write", ENOSPC}, ""},
                 {{"fsync", EIO}, ""},
                 {{"close", EIO}, ""},
                 {{"rename", EXDEV}, ""},
                 {{"linkat", EMLINK}, ""},
                 {{"permCopy", ENOTSUP}, ""},
                 {{"attrCopy", EPERM}, ""},
                 {{"fstat", EOVERFLOW}, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.injection.step);
        WriteFile(target, "the old bytes\n");
        current = c.injection;
        safe::SetFileSystemCalls(InjectingCalls());
        const auto error = safe::ReplaceFileContents(target, "new bytes that must not land", 28);
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        EXPECT_EQ(error.code, c.injection.failCode);
        EXPECT_EQ(error.reason,
                  c.reason.empty() ? std::string(std::strerror(c.injection.failCode)) : c.reason);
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

// Where the file system has unnamed temporary files none shows in the folder while the text is
// written; without them (O_TMPFILE refused) a named one sits beside the target. Either way an
// abandoned writer leaves the target as it was and nothing else.
TEST_F(SafeReplaceTest, AnAbandonedWriterLeavesTheTargetAsItWas) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        safe::SetFileSystemCalls(unnamed ? safe::SystemFileCalls() : safe::WithoutUnnamedFiles());
        WriteFile(folder_ / "t", "old");
        {
            safe::AtomicFileWriter writer;
            ASSERT_FALSE(writer.Open(folder_ / "t"));
            ASSERT_FALSE(writer.Write("half", 4));
            EXPECT_EQ(folder_.Names().size(), unnamed ? 1u : 2u);
            EXPECT_EQ(writer.temporaryPath().empty(), unnamed);
        }
        EXPECT_EQ(ReadFile(folder_ / "t"), "old");
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"t"});
        // And a committed one replaces it the same way.
        ASSERT_FALSE(safe::ReplaceFileContents(folder_ / "t", "new", 3));
        EXPECT_EQ(ReadFile(folder_ / "t"), "new");
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"t"});
    }
}

// Runs `body` in a child process with the given user, group and supplementary groups (root when
// `uid` is 0) and hands back what it returned: the writer's error code and reason.
struct ChildResult {
    int code = -1;
    std::string reason;
};

ChildResult RunAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                  const std::function<safe::WriteError()>& body) {
    int pipe[2];
    EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (uid != 0 && (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 ||
                         ::setuid(uid) != 0)) {
            _exit(100);
        }
        const safe::WriteError error = body();
        const std::string reason = error.reason;
        if (::write(pipe[1], reason.data(), reason.size()) < 0)
            _exit(101);
        _exit(error.code);
    }
    ::close(pipe[1]);
    ChildResult result;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        result.reason.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct stat StatOf(const std::string& path) {
    struct stat status = {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

std::string AttributeOf(const std::string& path, const char* name) {
    char value[256];
    const ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string("<none>")
                      : std::string(value, static_cast<std::size_t>(length));
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr gid_t kSharedGroup = 4242;

// Who may read or write a replaced file never changes, whoever replaces it: owner, group, mode
// with its special bits, ACL and extended attributes are those of the old file; a file the
// caller may not write, or a folder where it may not create a file, is refused.
TEST_F(SafeReplaceTest, ReplacementKeepsWhoMayReadAndWriteTheFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to prepare owners and to act as another user";
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
    const std::string file = folder_ / "f.txt";
    struct Row {
        const char* what;
        std::function<void()> prepare;  // writes `file` ("old") and sets its metadata
        uid_t uid;                      // who replaces it; 0: root
        std::vector<gid_t> groups;
        int code;
        std::string reason;  // empty: strerror(code)
        std::function<void()> check;
        bool allowOwnerChange = false;
    };
    std::string aclBytes;
    const Row rows[] = {
        {"setgid folder keeps the file's own group",
         [&] {
             ASSERT_EQ(::mkdir((folder_ / "shared").c_str(), 02775), 0);
             ASSERT_EQ(::chown((folder_ / "shared").c_str(), 0, kSharedGroup), 0);
             ASSERT_EQ(::chmod((folder_ / "shared").c_str(), 02775), 0);
             WriteFile(folder_ / "shared/f.txt", "old");  // takes the folder's group
             ASSERT_EQ(::chown((folder_ / "shared/f.txt").c_str(), 0, 0), 0);
             ASSERT_EQ(::chmod((folder_ / "shared/f.txt").c_str(), 0640), 0);
         },
         0,
         {},
         0,
         "",
         [&] {
             const struct stat status = StatOf(folder_ / "shared/f.txt");
             EXPECT_EQ(status.st_gid, 0u);
             EXPECT_EQ(status.st_mode & 07777, 0640u);
         }},
        {"ACL copied byte for byte",
         [&] {
             WriteFile(file, "old");
             acl_t acl = ::acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::---");
             ASSERT_NE(acl, nullptr);
             ASSERT_EQ(::acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl), 0);
             ::acl_free(acl);
             aclBytes = AttributeOf(file, "system.posix_acl_access");
             ASSERT_NE(aclBytes, "<none>");
         },
         0,
         {},
         0,
         "",
         [&] {
             EXPECT_TRUE(AttributeOf(file, "system.posix_acl_access") == aclBytes);
             EXPECT_EQ(StatOf(file).st_mode & 07777, 0660u);  // the mask, not group rw
         }},
        {"user attribute copied",
         [&] {
             WriteFile(file, "old");
             ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "kept", 4, 0), 0);
         },
         0,
         {},
         0,
         "",
         [&] { EXPECT_EQ(AttributeOf(file, "user.origin"), "kept"); }},
        {"another user's group-writable file is refused: its owner cannot be kept",
         [&] {
             WriteFile(file, "old");
             ASSERT_EQ(::chown(file.c_str(), 0, kSharedGroup), 0);
             ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
         },
         kNobody,
         {kSharedGroup},
         EPERM,
         "owner root (uid 0) cannot be kept; not replaced",
         [&] {
             const struct stat status = StatOf(file);
             EXPECT_EQ(status.st_uid, 0u);
             EXPECT_EQ(status.st_gid, kSharedGroup);
             EXPECT_EQ(status.st_mode & 07777, 0664u);
         }},
        {"allowed, another user's group-writable file becomes the caller's and keeps its group",
         [&] {
             WriteFile(file, "old");
             ASSERT_EQ(::chown(file.c_str(), 0, kSharedGroup), 0);
             ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
         },
         kNobody,
         {kSharedGroup},
         0,
         "",
         [&] {
             const struct stat status = StatOf(file);
             EXPECT_EQ(status.st_uid, kNobody);
             EXPECT_EQ(status.st_gid, kSharedGroup);
             EXPECT_EQ(status.st_mode & 07777, 0664u);
         },
         true},
        {"set-user-ID and set-group-ID survive a normal user's write",
         [&] {
             WriteFile(file, "old");
             ASSERT_EQ(::chown(file.c_str(), kNobody, kNoGroup), 0);
             ASSERT_EQ(::chmod(file.c_str(), 06755), 0);
         },
         kNobody,
         {},
         0,
         "",
         [&] {
             const struct stat status = StatOf(file);
             EXPECT_EQ(status.st_mode & 07777, 06755u);
             EXPECT_EQ(status.st_uid, kNobody);
         }},
        {"a file the caller may not write is refused",
         [&] {
             WriteFile(file, "old");
             ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
         },
         kNobody,
         {},
         EACCES,
         "",
         [&] { EXPECT_EQ(StatOf(file).st_uid, 0u); }},
        {"root refuses a file without any write bit",
         [&] {
             WriteFile(file, "old");
             ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
         },
         0,
         {},
         EACCES,
         "",
         [] {}},
        {"a folder where no file can be made is named",
         [&] {
             ASSERT_EQ(::mkdir((folder_ / "locked").c_str(), 0755), 0);
             WriteFile(folder_ / "locked/f.txt", "old");
             ASSERT_EQ(::chown((folder_ / "locked/f.txt").c_str(), kNobody, kNoGroup), 0);
         },
         kNobody,
         {},
         EACCES,
         "cannot create a temporary file in " + folder_.path() + "/locked: Permission denied",
         [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.prepare();
        const std::string target =
            ::access((folder_ / "shared").c_str(), F_OK) == 0   ? folder_ / "shared/f.txt"
            : ::access((folder_ / "locked").c_str(), F_OK) == 0 ? folder_ / "locked/f.txt"
                                                                : file;
        const ChildResult result = RunAs(row.uid, row.uid ? kNoGroup : 0, row.groups, [&] {
            safe::AtomicFileWriter writer;
            writer.AllowOwnerChange(row.allowOwnerChange);
            safe::WriteError error = writer.Open(target);
            if (!error)
                error = writer.Write("new", 3);
            return error ? error : writer.Commit();
        });
        EXPECT_EQ(result.code, row.code) << result.reason;
        if (row.code != 0) {
            EXPECT_EQ(result.reason, row.reason.empty() ? std::strerror(row.code) : row.reason);
        }
        EXPECT_EQ(ReadFile(target), row.code == 0 ? "new" : "old");
        row.check();
        std::filesystem::remove_all(folder_ / "shared");
        std::filesystem::remove_all(folder_ / "locked");
        std::filesystem::remove(file);
        EXPECT_TRUE(folder_.Names().empty());
    }
}

// Another user who can write the folder swaps the name for a symlink to a file of its choice:
// before the writer opens it, when the temporary file is made, or before the rename. Nothing is
// written to that file, the error says so, and no temporary file stays.
std::function<void()> swapNow;

void SwapOnce() {
    if (swapNow) {
        auto swap = std::move(swapNow);
        swapNow = nullptr;
        swap();
    }
}

TEST_F(SafeReplaceTest, ANameSwappedForASymlinkIsNeverWrittenThrough) {
    ASSERT_EQ(::mkdir((folder_ / "private").c_str(), 0700), 0);
    const std::string victim = folder_ / "private/victim", name = folder_ / "x.txt";
    const auto swap = [&] {
        std::filesystem::remove(name);
        std::filesystem::create_symlink(victim, name);
    };
    enum class When { BeforeOpen, AtCreation, BeforeRename };
    for (const When when : {When::BeforeOpen, When::AtCreation, When::BeforeRename}) {
        SCOPED_TRACE(static_cast<int>(when));
        WriteFile(victim, "victim's text");
        WriteFile(name, "x's text");
        struct stat read;
        ASSERT_EQ(::stat(name.c_str(), &read), 0);
        const safe::ExpectedFile expected = safe::ExpectedFile::ReadFrom(read);
        safe::FileSystemCalls calls = safe::SystemFileCalls();
        calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
            SwapOnce();
            return safe::SystemFileCalls().openat(folder, name, flags, mode);
        };
        calls.fsync = [](int fd) {
            SwapOnce();
            return safe::SystemFileCalls().fsync(fd);
        };
        if (when == When::BeforeOpen)
            swap();
        else
            swapNow = swap;
        if (when != When::BeforeRename)
            safe::SetFileSystemCalls(calls);

        safe::AtomicFileWriter writer;
        safe::WriteError error = writer.Open(name, &expected);
        if (!error) {
            safe::SetFileSystemCalls(calls);
            error = writer.Write("attacker's gain", 15);
        }
        if (!error)
            error = writer.Commit();
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        swapNow = nullptr;
        EXPECT_EQ(error.code, safe::kChangedMeanwhile);
        EXPECT_EQ(error.reason, "is no longer the file that was read; not replaced");
        EXPECT_EQ(ReadFile(victim), "victim's text");
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"private", "x.txt"}));
        std::filesystem::remove(name);
    }
}

// Lines appended while the file is converted: the replacement is refused and they stay. A file
// that went missing is not created again.
TEST_F(SafeReplaceTest, AFileThatChangedOrWentIsNotReplaced) {
    const std::string name = folder_ / "log.txt";
    WriteFile(name, "first line\n");
    struct stat read;
    ASSERT_EQ(::stat(name.c_str(), &read), 0);
    const safe::ExpectedFile expected = safe::ExpectedFile::ReadFrom(read);
    safe::AtomicFileWriter writer;
    ASSERT_FALSE(writer.Open(name, &expected));
    ASSERT_FALSE(writer.Write("converted\n", 10));
    {
        std::ofstream append(name, std::ios::app);
        append << "appended meanwhile\n";
    }
    const safe::WriteError error = writer.Commit();
    EXPECT_EQ(error.code, safe::kChangedMeanwhile);
    EXPECT_EQ(error.reason, "changed while being converted; not replaced");
    EXPECT_EQ(ReadFile(name), "first line\nappended meanwhile\n");

    std::filesystem::remove(name);
    EXPECT_EQ(writer.Open(name, &expected).code, ENOENT);
    EXPECT_TRUE(folder_.Names().empty());
}

// A file with a second name is split from it: the name replaced shows the new text, the other
// keeps the old, and the writer says how many names the file had.
TEST_F(SafeReplaceTest, HardLinksAreSplit) {
    WriteFile(folder_ / "a", "old");
    ASSERT_EQ(::link((folder_ / "a").c_str(), (folder_ / "b").c_str()), 0);
    safe::AtomicFileWriter writer;
    ASSERT_FALSE(writer.Open(folder_ / "a"));
    EXPECT_EQ(writer.linkCount(), 2u);
    ASSERT_FALSE(writer.Write("new", 3));
    ASSERT_FALSE(writer.Commit());
    EXPECT_EQ(ReadFile(folder_ / "a"), "new");
    EXPECT_EQ(ReadFile(folder_ / "b"), "old");
}

}  // namespace
