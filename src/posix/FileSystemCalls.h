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

// The system calls the writer makes, so that a test can make any one of them fail or change the
// world at that moment (tests run as root, where permissions stop nothing). Each has the
// signature and errno behaviour of its POSIX or libacl/libattr namesake.
struct FileSystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);  // creates the temporary file
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*fstat)(int fd, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*permCopy)(const char* fromPath, int from, const char* toPath, int to,
                    struct error_context* context);  // perm_copy_fd
    int (*attrCopy)(const char* fromPath, int from, const char* toPath, int to,
                    int (*check)(const char*, struct error_context*),
                    struct error_context* context);  // attr_copy_fd
};

// The real calls.
const FileSystemCalls& SystemFileCalls();
// Replaces the calls used from now on (tests only); pass SystemFileCalls() to restore.
void SetFileSystemCalls(const FileSystemCalls& calls);

// The real calls on a file system without unnamed temporary files: O_TMPFILE is refused, as
// some file systems refuse it, so the writer falls back to a named one.
inline FileSystemCalls WithoutUnnamedFiles() {
    FileSystemCalls calls = SystemFileCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return SystemFileCalls().open(path, flags, mode);
    };
    return calls;
}

}  // namespace safe
