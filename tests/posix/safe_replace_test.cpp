// AtomicFileWriter and ReplaceFileContents on real files in a temporary folder: new files,
// replacements that keep owner, group, mode, ACL and attributes (as root and as an unprivileged
// user), owners that cannot be kept, symlinks, targets that must be refused, names, files and
// folders swapped or changed meanwhile (between any two system calls), hard links, stale
// temporary files, and a failure injected at each system call, which must leave the old bytes
// and no temporary file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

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

// Names in any folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
// written; without them (O_TMPFILE refused), or without /proc to give one its name later (a
// chroot), a named one sits beside the target. Either way an abandoned writer leaves the target
// as it was and nothing else.
TEST_F(SafeReplaceTest, AnAbandonedWriterLeavesTheTargetAsItWas) {
    safe::FileSystemCalls withoutProc = safe::SystemFileCalls();
    withoutProc.access = [](const char* path, int mode) {
        if (std::string(path).rfind("/proc/", 0) == 0) {
            errno = ENOENT;
            return -1;
        }
        return ::access(path, mode);
    };
    const struct {
        const char* name;
        safe::FileSystemCalls calls;
        bool unnamed;
    } setups[] = {
        {"unnamed", safe::SystemFileCalls(), true},
        {"O_TMPFILE refused", safe::WithoutUnnamedFiles(), false},
        {"no /proc", withoutProc, false},
    };
    for (const auto& [name, calls, unnamed] : setups) {
        SCOPED_TRACE(name);
        safe::SetFileSystemCalls(calls);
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

// Every call of the seam, by a short name, to a hook that may change the world right before it;
// the calls themselves are those of `hookBase`.
safe::FileSystemCalls hookBase;
std::function<void(const char* step)> beforeStep;

void Step(const char* step) {
    if (beforeStep)
        beforeStep(step);
}

safe::FileSystemCalls HookedCalls(const safe::FileSystemCalls& base) {
    hookBase = base;
    safe::FileSystemCalls calls = base;
    calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        Step("openat");
        return hookBase.openat(folder, name, flags, mode);
    };
    calls.fsync = [](int fd) {
        Step("fsync");
        return hookBase.fsync(fd);
    };
    calls.linkat = [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        Step("linkat");
        return hookBase.linkat(fromFolder, from, toFolder, to, flags);
    };
    calls.close = [](int fd) {
        Step("close");
        return hookBase.close(fd);
    };
    calls.fstatat = [](int folder, const char* name, struct stat* status, int flags) {
        Step("check");
        return hookBase.fstatat(folder, name, status, flags);
    };
    calls.renameat2 = [](int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
        Step("rename");
        return hookBase.renameat2(fromFolder, from, toFolder, to, flags);
    };
    calls.unlinkat = [](int folder, const char* name, int flags) {
        Step("unlink");
        return hookBase.unlinkat(folder, name, flags);
    };
    return calls;
}

void ExchangeNames(const std::string& a, const std::string& b) {
    ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
        << a << " " << b << ": " << std::strerror(errno);
}

// Another user who owns pr/ keeps exchanging pr/d with a link to a folder only root may enter
// while root replaces pr/d/passwd: whenever the swaps fall, the folder opened is the one
// written, the other folder's file keeps its bytes and gets no temporary file.
TEST_F(SafeReplaceTest, AFolderSwappedForALinkIsNeverWrittenInto) {
    const std::string pr = folder_ / "pr", victim = folder_ / "victim";
    ASSERT_EQ(::mkdir(pr.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    // Swapped: between Open and Commit only; before each of the named steps (its first time);
    // or before every step of Commit.
    const struct {
        const char* what;
        bool betweenOpenAndCommit;
        std::set<std::string> steps;
        bool everyStep;
    } rows[] = {
        {"between Open and Commit", true, {}, false},
        {"before the link, back before the check, again before the rename",
         false,
         {"linkat", "check", "rename"},
         false},
        {"before the flush, back before the check", false, {"fsync", "check"}, false},
        {"before every step", false, {}, true},
    };
    for (const bool unnamed : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed: " : "named: ") + row.what);
            std::filesystem::remove_all(pr);
            ASSERT_EQ(::mkdir(pr.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((pr + "/d").c_str(), 0755), 0);
            ASSERT_EQ(::symlink("../victim", (pr + "/l").c_str()), 0);
            WriteFile(pr + "/d/passwd", "pr's text");
            WriteFile(victim + "/passwd", "victim's text");
            const auto swap = [&] { ExchangeNames(pr + "/d", pr + "/l"); };

            std::set<std::string> done;
            beforeStep = [&](const char* step) {
                if (row.everyStep || (row.steps.count(step) && done.insert(step).second))
                    swap();
            };
            safe::AtomicFileWriter writer;
            ASSERT_FALSE(writer.Open(pr + "/d/passwd"));
            ASSERT_FALSE(writer.Write("attacker's text", 15));
            if (row.betweenOpenAndCommit)
                swap();
            safe::SetFileSystemCalls(
                HookedCalls(unnamed ? safe::SystemFileCalls() : safe::WithoutUnnamedFiles()));
            const safe::WriteError error = writer.Commit();
            safe::SetFileSystemCalls(safe::SystemFileCalls());
            beforeStep = nullptr;

            EXPECT_FALSE(error) << error.reason;
            EXPECT_EQ(ReadFile(victim + "/passwd"), "victim's text");
            EXPECT_EQ(NamesIn(victim), std::vector<std::string>{"passwd"});
            // The folder that was opened got the new text, whatever name it has now.
            const std::string real = std::filesystem::is_symlink(pr + "/d") ? pr + "/l" : pr + "/d";
            EXPECT_EQ(ReadFile(real + "/passwd"), "attacker's text");
            EXPECT_EQ(NamesIn(real), std::vector<std::string>{"passwd"});
        }
    }
}

// f and g are exchanged at the worst moments of f's replacement. Whatever g held is never lost:
// a swap before the exchange is traded back (Commit fails), one after it leaves g's text under
// the name f; a second swap before the trade back leaves the file found beside f under a name
// of its own rather than removing it.
TEST_F(SafeReplaceTest, AFileSwappedIntoTheNameAtTheLastMomentIsNeverLost) {
    const std::string f = folder_ / "f", g = folder_ / "g";
    const struct {
        const char* what;
        std::set<int> swapBefore;  // the numbers of the seam calls (from 0, in Commit) to swap at
        const char* step;          // the name of those calls
        int code;
        std::multiset<std::string> contents;  // of every file in the folder afterwards
        std::size_t files;
    } rows[] = {
        {"before the exchange",
         {0},
         "rename",
         safe::kChangedMeanwhile,
         {"f's text", "g's text"},
         2},
        {"before the exchange and before the trade back",
         {0, 1},
         "rename",
         safe::kChangedMeanwhile,
         {"f's text", "g's text", "new text"},
         3},
        {"after the exchange", {1}, "check", 0, {"g's text", "new text"}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(folder_.path());
        std::filesystem::create_directory(folder_.path());
        WriteFile(f, "f's text");
        WriteFile(g, "g's text");
        struct stat read;
        ASSERT_EQ(::stat(f.c_str(), &read), 0);
        const safe::ExpectedFile expected = safe::ExpectedFile::ReadFrom(read);
        safe::AtomicFileWriter writer;
        ASSERT_FALSE(writer.Open(f, &expected));
        ASSERT_FALSE(writer.Write("new text", 8));
        int calls = 0;
        beforeStep = [&](const char* step) {
            if (std::strcmp(step, row.step) == 0 && row.swapBefore.count(calls++))
                ExchangeNames(f, g);
        };
        safe::SetFileSystemCalls(HookedCalls(safe::SystemFileCalls()));
        const safe::WriteError error = writer.Commit();
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        beforeStep = nullptr;

        EXPECT_EQ(error.code, row.code) << error.reason;
        if (row.code == safe::kChangedMeanwhile) {
            EXPECT_EQ(error.reason.rfind("is no longer the file that was read; not replaced", 0),
                      0u)
                << error.reason;
        }
        std::multiset<std::string> contents;
        for (const std::string& name : folder_.Names())
            contents.insert(ReadFile(folder_ / name));
        EXPECT_EQ(contents, row.contents);
        EXPECT_EQ(folder_.Names().size(), row.files);
        // A file left over is never under a temporary name, which a later run would remove as
        // stale.
        for (const std::string& name : folder_.Names())
            EXPECT_NE(name[0], '.') << name;
    }
}

// A new file takes only a free name: a file that appeared there meanwhile is kept.
TEST_F(SafeReplaceTest, AFileThatAppearsWhereANewOneGoesIsKept) {
    const std::string name = folder_ / "new.txt";
    for (const bool canExchange : {true, false}) {
        SCOPED_TRACE(canExchange ? "renameat2" : "plain rename");
        std::filesystem::remove(name);
        safe::AtomicFileWriter writer;
        ASSERT_FALSE(writer.Open(name));
        ASSERT_FALSE(writer.Write("mine", 4));
        beforeStep = [&](const char* step) {
            if (std::strcmp(step, "close") == 0)
                WriteFile(name, "someone else's");
        };
        safe::SetFileSystemCalls(
            HookedCalls(canExchange ? safe::SystemFileCalls() : safe::WithoutExchange()));
        const safe::WriteError error = writer.Commit();
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        beforeStep = nullptr;
        EXPECT_EQ(error.code, EEXIST);
        EXPECT_EQ(ReadFile(name), "someone else's");
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"new.txt"});
    }
}

// Where the file system cannot exchange two names, a checked rename still replaces the file,
// splits hard links and leaves no temporary file.
TEST_F(SafeReplaceTest, WithoutExchangeAPlainRenameReplaces) {
    safe::SetFileSystemCalls(safe::WithoutExchange());
    WriteFile(folder_ / "a", "old");
    ASSERT_EQ(::link((folder_ / "a").c_str(), (folder_ / "b").c_str()), 0);
    ASSERT_FALSE(safe::ReplaceFileContents(folder_ / "a", "new", 3));
    EXPECT_EQ(ReadFile(folder_ / "a"), "new");
    EXPECT_EQ(ReadFile(folder_ / "b"), "old");
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a", "b"}));
}

// An owner that cannot be kept (here: fchown refused, as for a user who is not root) is never
// given up silently: the file is left as it was unless the caller allows the change.
TEST_F(SafeReplaceTest, AnOwnerThatCannotBeKeptIsRefusedUnlessAllowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    const std::string file = folder_ / "theirs.txt";
    const struct {
        bool allow;
        int code;
        std::string reason;
        std::string text;
        uid_t owner;
        mode_t mode;  // a group that cannot be kept loses its extra write access
    } rows[] = {
        {false, EPERM, "owner nobody (uid 65534) cannot be kept; not replaced", "old", kNobody,
         0664},
        {true, 0, "", "new", 0, 0644},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.allow);
        WriteFile(file, "old");
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
        safe::FileSystemCalls calls = safe::SystemFileCalls();
        calls.fchown = [](int, uid_t, gid_t) {
            errno = EPERM;
            return -1;
        };
        safe::SetFileSystemCalls(calls);
        safe::AtomicFileWriter writer;
        writer.AllowOwnerChange(row.allow);
        safe::WriteError error = writer.Open(file);
        if (!error)
            error = writer.Write("new", 3);
        if (!error)
            error = writer.Commit();
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        EXPECT_EQ(error.code, row.code);
        EXPECT_EQ(error.reason, row.reason);
        EXPECT_EQ(ReadFile(file), row.text);
        const struct stat status = StatOf(file);
        EXPECT_EQ(status.st_uid, row.owner);
        EXPECT_EQ(status.st_mode & 07777, row.mode);
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"theirs.txt"});
    }
}

pid_t DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        _exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A temporary file left by a process that was killed is removed the next time the folder is
// written; a running process's, another user's, and anything that only looks like one stay.
TEST_F(SafeReplaceTest, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's file";
    const std::string dead = std::to_string(DeadProcess());
    enum Kind { File, OtherUsers, Folder, Link };
    const struct {
        std::string name;
        Kind kind;
        bool removed;
    } rows[] = {
        {".t.vyn-" + dead + "-3-0123abcd", File, true},
        {".a long name.txt.vyn-" + dead + "-0-ffffffff", File, true},
        {".t.vyn-1-3-0123abcd", File, false},  // process 1 always runs
        {".t.vyn-" + std::to_string(::getpid()) + "-3-0123abcd", File, false},
        {".t.vyn-" + dead + "-3-0123ABCD", File, false},
        {".t.vyn-" + dead + "-3-0123abc", File, false},
        {".t.vyn-" + dead + "-3-0123abcd.bak", File, false},
        {"t.vyn-" + dead + "-3-0123abcd", File, false},
        {"..vyn-" + dead + "-3-0123abcd", File, false},
        {".t.vyn-0" + dead + "-3-0123abcd", File, false},
        {".t.vyn-" + dead + "-03-0123abcd", File, false},
        {".t.vyn--3-0123abcd", File, false},
        {".t.vyn-" + dead + "-3-0123abcd", OtherUsers, false},
        {".u.vyn-" + dead + "-3-0123abcd", Folder, false},
        {".v.vyn-" + dead + "-3-0123abcd", Link, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder_.path());
        std::filesystem::create_directory(folder_.path());
        safe::SetFileSystemCalls(safe::SystemFileCalls());  // the folder has not been cleared
        WriteFile(folder_ / "t", "old");
        const std::string path = folder_ / row.name;
        switch (row.kind) {
            case File:
                WriteFile(path, "x");
                break;
            case OtherUsers:
                WriteFile(path, "x");
                ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0);
                break;
            case Folder:
                ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
                break;
            case Link:
                ASSERT_EQ(::symlink("t", path.c_str()), 0);
                break;
        }
        ASSERT_FALSE(safe::ReplaceFileContents(folder_ / "t", "new", 3));
        EXPECT_EQ(ReadFile(folder_ / "t"), "new");
        std::vector<std::string> expected = {"t"};
        if (!row.removed)
            expected.push_back(row.name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder_.Names(), expected);
    }
}

// A walk that holds the folder's descriptor hands it over: the file is found relative to it even
// after the folder was renamed, and the caller's descriptor stays open and its own.
TEST_F(SafeReplaceTest, AFolderDescriptorCanBeHandedOver) {
    ASSERT_EQ(::mkdir((folder_ / "d").c_str(), 0755), 0);
    WriteFile(folder_ / "d/f", "old");
    for (const int flags : {O_RDONLY | O_DIRECTORY, O_PATH | O_DIRECTORY}) {
        SCOPED_TRACE(flags);
        const int folder = ::open((folder_ / "d").c_str(), flags | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        std::filesystem::rename(folder_ / "d", folder_ / "moved");
        {
            safe::AtomicFileWriter writer;
            ASSERT_FALSE(writer.Open(folder, "f"));
            ASSERT_FALSE(writer.Write("new", 3));
            ASSERT_FALSE(writer.Commit());
        }
        struct stat status;
        EXPECT_EQ(::fstatat(folder, "f", &status, 0), 0) << "the caller's descriptor was closed";
        EXPECT_EQ(::close(folder), 0);
        EXPECT_EQ(ReadFile(folder_ / "moved/f"), "new");
        EXPECT_EQ(NamesIn(folder_ / "moved"), std::vector<std::string>{"f"});
        std::filesystem::rename(folder_ / "moved", folder_ / "d");
        WriteFile(folder_ / "d/f", "old");
    }
}

}  // namespace
