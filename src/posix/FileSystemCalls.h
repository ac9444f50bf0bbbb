// The writer's seam for tests: the table of system calls that SafeReplace makes, so that a test
// can make any one of them fail or change the world at that moment. Included by the writer and by
// tests only; the program never replaces the calls.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cerrno>
#include <cstddef>

struct error_context;

namespace safe {

// The system calls the writer makes once the target's folder is open, so that a test can make
// any one of them fail or change the world at that moment (tests run as root, where permissions
// stop nothing). Each has the signature and errno behaviour of its POSIX, Linux or libacl/libattr
// namesake. Every name they take is relative to the folder's descriptor; opening that folder and
// the old file and reading the folder for stale temporary files are not in the table.
struct FileSystemCalls {
    // Creates the temporary file: O_TMPFILE on ".", or a new name with O_CREAT | O_EXCL.
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);  // the temporary file
    // A CommitBatch flushes the whole file system of its temporary files at once.
    int (*syncfs)(int fd);
    // Makes an exchange durable: the target's folder, best effort (its failure is not reported).
    int (*fsyncFolder)(int folder);
    int (*fchmod)(int fd, mode_t mode);
    int (*close)(int fd);
    // Puts the new file in place: RENAME_EXCHANGE over an old file, RENAME_NOREPLACE for a new
    // one, and 0 (a plain rename) where the file system refuses those.
    int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned flags);
    int (*unlinkat)(int folder, const char* name, int flags);
    int (*fstat)(int fd, struct stat* status);
    int (*fstatat)(int folder, const char* name, struct stat* status, int flags);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*permCopy)(const char* fromPath, int from, const char* toPath, int to,
                    struct error_context* context);  // perm_copy_fd
    int (*attrCopy)(const char* fromPath, int from, const char* toPath, int to,
                    int (*check)(const char*, struct error_context*),
                    struct error_context* context);  // attr_copy_fd
    // Asked once whether /proc/self/fd is there: only through it can an unnamed file get a name.
    int (*access)(const char* path, int mode);
};

// The real calls.
const FileSystemCalls& SystemFileCalls();
// Replaces the calls used from now on (tests only); pass SystemFileCalls() to restore. Also
// forgets which folders this process has already cleared of stale temporary files, so that each
// test's folder is looked at afresh.
void SetFileSystemCalls(const FileSystemCalls& calls);

// The real calls on a file system without unnamed temporary files: O_TMPFILE is refused, as
// some file systems refuse it, so the writer falls back to a named one.
inline FileSystemCalls WithoutUnnamedFiles() {
    FileSystemCalls calls = SystemFileCalls();
    calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return SystemFileCalls().openat(folder, name, flags, mode);
    };
    return calls;
}

// The real calls on a file system that refuses RENAME_EXCHANGE and RENAME_NOREPLACE (EINVAL), so
// that the writer falls back to a checked plain rename.
inline FileSystemCalls WithoutExchange() {
    FileSystemCalls calls = SystemFileCalls();
    calls.renameat2 = [](int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
        if (flags != 0) {
            errno = EINVAL;
            return -1;
        }
        return SystemFileCalls().renameat2(fromFolder, from, toFolder, to, flags);
    };
    return calls;
}

}  // namespace safe
