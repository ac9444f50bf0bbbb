// Atomic replacement of a file's content: temporary file beside the resolved target, written
// whole, flushed, then renamed over the target. Every call that creates, fills or moves the
// temporary file goes through the FileSystemCalls table so that tests can make any step fail.
// Looking at the target (lstat, readlink) and the best-effort folder flush do not: they change
// nothing. What a failure means to a person is the caller's business.
#include "posix/SafeReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

namespace safe {

namespace {

int SystemOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

const FileSystemCalls kSystemCalls = {SystemOpen, ::write,  ::fsync, ::fchmod,
                                      ::close,    ::rename, ::unlink};
FileSystemCalls currentCalls = kSystemCalls;

WriteError ErrorOf(int code) {
    WriteError error;
    error.code = code;
    error.reason = std::strerror(code);
    return error;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symlinks by hand, because a dangling link must still lead to the path that the new
// file will take (realpath refuses it). Relative link contents are relative to the link's folder.
int ResolveSymlinks(const std::string& path, std::string& resolved) {
    resolved = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (::lstat(resolved.c_str(), &status) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode))
            return 0;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(resolved.c_str(), link, sizeof link);
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) >= sizeof link)
            return ENAMETOOLONG;
        std::string next(link, static_cast<std::size_t>(length));
        if (next.empty())
            return ENOENT;
        resolved = next[0] == '/' ? next : FolderOf(resolved) + "/" + next;
    }
    return ELOOP;
}

std::string TemporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    // Keep the whole name within NAME_MAX however long the target's name is.
    std::string name = NameOf(target).substr(0, 200);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".vyn-%ld-%u-%08x", static_cast<long>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    return FolderOf(target) + "/." + name + suffix;
}

// The paths a signal handler may unlink. A slot is claimed (state 1) while its path is being
// written, published (state 2) before the temporary file is created, and freed (state 0) once the
// file is renamed or removed. The handler reads only published slots.
constexpr int kPendingSlots = 256;
struct PendingSlot {
    std::atomic<int> state{0};
    char path[PATH_MAX] = {};
};
constinit PendingSlot pendingSlots[kPendingSlots];  // zero pages until used
static_assert(std::atomic<int>::is_always_lock_free);

int PublishPending(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = 0;
        if (pendingSlots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(pendingSlots[i].path, path.c_str(), path.size() + 1);
            pendingSlots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void ReleasePending(int slot) {
    if (slot >= 0)
        pendingSlots[slot].state.store(0);
}

// Flushing the folder makes the rename itself durable; the replacement has already happened,
// so a failure here changes nothing that the caller could act on.
void FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

const FileSystemCalls& SystemFileCalls() {
    return kSystemCalls;
}

void SetFileSystemCalls(const FileSystemCalls& calls) {
    currentCalls = calls;
}

void RemovePendingTemporaryFiles() noexcept {
    for (auto& slot : pendingSlots) {
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    Abandon();
}

WriteError AtomicFileWriter::Open(const std::string& targetPath) {
    Abandon();
    if (targetPath.empty())
        return ErrorOf(ENOENT);
    if (const int code = ResolveSymlinks(targetPath, target_))
        return ErrorOf(code);

    struct stat status;
    const bool exists = ::stat(target_.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        return ErrorOf(errno);
    if (exists && S_ISDIR(status.st_mode))
        return ErrorOf(EISDIR);
    if (exists && !S_ISREG(status.st_mode))
        return ErrorOf(EINVAL);

    // A new file gets 0666 less the umask from the kernel itself (reading the umask is not
    // thread-safe); a replacement starts private and takes the old file's bits below.
    const mode_t createMode = exists ? 0600 : 0666;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary_ = TemporaryNameFor(target_);
        pendingSlot_ = PublishPending(temporary_);
        fd = currentCalls.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                               createMode);
        if (fd < 0) {
            const int code = errno;
            ReleasePending(pendingSlot_);
            pendingSlot_ = -1;
            temporary_.clear();
            if (code != EEXIST)
                return ErrorOf(code);
        }
    }
    if (fd < 0)
        return ErrorOf(EEXIST);
    fd_ = fd;

    if (exists) {
        // Ownership is kept where the process may keep it; only root may give a file away.
        if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd_, status.st_uid, status.st_gid);
        }
        if (currentCalls.fchmod(fd_, status.st_mode & 07777) != 0) {
            const WriteError error = ErrorOf(errno);
            Abandon();
            return error;
        }
    }
    return {};
}

WriteError AtomicFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0)
        return ErrorOf(EBADF);
    auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = currentCalls.write(fd_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const WriteError error = ErrorOf(written < 0 ? errno : EIO);
            Abandon();
            return error;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

WriteError AtomicFileWriter::Commit() {
    if (fd_ < 0)
        return ErrorOf(EBADF);
    if (currentCalls.fsync(fd_) != 0) {
        const WriteError error = ErrorOf(errno);
        Abandon();
        return error;
    }
    const int fd = fd_;
    fd_ = -1;  // closed or not, the descriptor must not be used again
    if (currentCalls.close(fd) != 0) {
        const WriteError error = ErrorOf(errno);
        Abandon();
        return error;
    }
    if (currentCalls.rename(temporary_.c_str(), target_.c_str()) != 0) {
        const WriteError error = ErrorOf(errno);
        Abandon();
        return error;
    }
    Forget();
    FlushFolder(FolderOf(target_));
    return {};
}

void AtomicFileWriter::Abandon() {
    if (fd_ >= 0) {
        currentCalls.close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty())
        currentCalls.unlink(temporary_.c_str());
    Forget();
}

void AtomicFileWriter::Forget() {
    ReleasePending(pendingSlot_);
    pendingSlot_ = -1;
    temporary_.clear();
}

WriteError ReplaceFileContents(const std::string& targetPath, const void* data, std::size_t size) {
    AtomicFileWriter writer;
    if (WriteError error = writer.Open(targetPath))
        return error;
    if (WriteError error = writer.Write(data, size))
        return error;
    return writer.Commit();
}

}  // namespace safe
