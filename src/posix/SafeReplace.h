// Writing a file so that its old content survives any failure: the new bytes go to a temporary
// file beside the target, which is renamed over the target only once written whole and flushed.
// Mode bits of an existing target are kept; through a symlink the link's target is replaced and
// the link stays. What to write, and what to tell a person on failure, is the caller's business.
// Standard library and POSIX only: vyn-convert and the window's file calls both use it.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string>

namespace safe {

// The system calls the writer makes, so that a test can make any one of them fail (tests run as
// root, where permissions stop nothing). Each has the signature and errno behaviour of its POSIX
// namesake.
struct FileSystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

// The real calls.
const FileSystemCalls& SystemFileCalls();
// Replaces the calls used from now on (tests only); pass SystemFileCalls() to restore.
void SetFileSystemCalls(const FileSystemCalls& calls);

struct WriteError {
    int code = 0;        // errno of the failed step; 0 means no error
    std::string reason;  // strerror(code), for messages that name the file and the reason
    explicit operator bool() const { return code != 0; }
};

// One replacement of one file. Open, Write any number of times, then Commit. Destroying an
// uncommitted writer removes its temporary file and leaves the target untouched.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Resolves `targetPath` through symlinks, refuses an existing target that is not a regular
    // file (EISDIR for a directory, EINVAL for anything else), and creates the temporary file in
    // the resolved target's folder with the target's mode bits (0666 & ~umask for a new file).
    WriteError Open(const std::string& targetPath);
    // Writes all `size` bytes (short writes and EINTR are retried).
    WriteError Write(const void* data, std::size_t size);
    // Flushes, closes and renames the temporary file over the target.
    WriteError Commit();
    // Removes the temporary file; the target stays as it was. Safe to call more than once.
    void Abandon();

    const std::string& resolvedTarget() const { return target_; }
    // The temporary file's path while one exists (empty otherwise).
    const std::string& temporaryPath() const { return temporary_; }

  private:
    void Forget();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int pendingSlot_ = -1;  // this writer's entry in the list RemovePendingTemporaryFiles reads
};

// Opens, writes `size` bytes and commits in one call.
WriteError ReplaceFileContents(const std::string& targetPath, const void* data, std::size_t size);

// Unlinks the temporary file of every writer that has not finished yet, and nothing else.
// Async-signal-safe: a SIGINT/SIGTERM handler calls it before the process dies, so an
// interrupted replacement leaves the target as it was and no temporary file behind. (The list
// holds at most 256 writers at once; a writer beyond that is not cleaned by a signal.)
void RemovePendingTemporaryFiles() noexcept;

}  // namespace safe
