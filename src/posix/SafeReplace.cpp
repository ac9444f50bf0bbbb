// Atomic replacement of a file's content: a temporary file in the resolved target's folder,
// unnamed (O_TMPFILE) where the file system allows, written whole, given the old file's owner,
// group, permissions, ACL and attributes, flushed, linked in under a temporary name and renamed
// over the target, which must still be the file that was opened. Every call that creates,
// fills, checks or moves the temporary file goes through the FileSystemCalls table so that tests
// can make any step fail or race. Resolving symlinks (lstat, readlink), opening the old file to
// copy from and the best-effort folder flush do not. What a failure means to a person is the
// caller's business.
#include "posix/SafeReplace.h"

#include "posix/FileSystemCalls.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sched.h>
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
int SystemFstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}
int SystemLstat(const char* path, struct stat* status) {
    return ::lstat(path, status);
}

const FileSystemCalls kSystemCalls = {
    SystemOpen,  ::write,     ::fsync,  ::fchmod, ::close,        ::rename,      ::unlink,
    SystemFstat, SystemLstat, ::fchown, ::linkat, ::perm_copy_fd, ::attr_copy_fd};
FileSystemCalls currentCalls = kSystemCalls;

WriteError ErrorOf(int code) {
    WriteError error;
    error.code = code;
    error.reason = std::strerror(code);
    return error;
}

WriteError ErrorOf(int code, std::string reason) {
    WriteError error;
    error.code = code;
    error.reason = std::move(reason);
    return error;
}

WriteError NotTheFileRead() {
    return ErrorOf(kChangedMeanwhile, "is no longer the file that was read; not replaced");
}

WriteError ChangedWhileConverted() {
    return ErrorOf(kChangedMeanwhile, "changed while being converted; not replaced");
}

bool SameFile(const struct stat& a, dev_t device, ino_t inode) {
    return a.st_dev == device && a.st_ino == inode;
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
// Whatever the name turns out to be, the file opened there is checked against the one expected.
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

// May the caller replace this file? Not when it may not write it: replacing would hand it a
// file it was not allowed to change. Root may write anything, so for root a file without any
// write bit counts as read-only on purpose.
int MayReplace(const std::string& path, const struct stat& status) {
    if (::geteuid() == 0)
        return (status.st_mode & 0222) != 0 ? 0 : EACCES;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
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
// written, published (state 2) before the temporary file gets that name, and freed (state 0) once
// the file is renamed or removed. The handler reads only published slots.
constexpr int kPendingSlots = 1024;
struct PendingSlot {
    std::atomic<int> state{0};
    char path[PATH_MAX] = {};
};
constinit PendingSlot pendingSlots[kPendingSlots];  // zero pages until used
static_assert(std::atomic<int>::is_always_lock_free);

// Once a deadly signal is being handled no temporary file gets a name any more, and the handler
// waits for names being given right now (on other threads) before it removes them all.
std::atomic<bool> closingDown{false};
std::atomic<int> namingNow{0};
thread_local int namingOnThisThread = 0;

int PublishPending(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = 0;
        if (pendingSlots[i].state.compare_exchange_strong(expected, 1)) {
            if (closingDown.load()) {
                pendingSlots[i].state.store(0);
                return -1;
            }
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

// Brackets a call that gives a temporary file a name; false when the process is going down.
// This thread's own count goes up first, so that a handler interrupting this very thread never
// waits for it.
bool BeginNaming() {
    ++namingOnThisThread;
    namingNow.fetch_add(1);
    if (!closingDown.load())
        return true;
    namingNow.fetch_sub(1);
    --namingOnThisThread;
    return false;
}

void EndNaming() {
    namingNow.fetch_sub(1);
    --namingOnThisThread;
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
    closingDown.store(true);
    while (namingNow.load() > namingOnThisThread)
        ::sched_yield();
    for (auto& slot : pendingSlots) {
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    }
}

ExpectedFile ExpectedFile::ReadFrom(const struct stat& status) {
    ExpectedFile expected;
    expected.device = status.st_dev;
    expected.inode = status.st_ino;
    expected.unchanged = true;
    expected.size = status.st_size;
    expected.modified = status.st_mtim;
    expected.mustExist = true;
    return expected;
}

AtomicFileWriter::~AtomicFileWriter() {
    Abandon();
}

WriteError AtomicFileWriter::Open(const std::string& targetPath, const ExpectedFile* expected) {
    Abandon();
    hasExpected_ = expected != nullptr;
    expected_ = hasExpected_ ? *expected : ExpectedFile{};
    exists_ = false;
    old_ = {};
    if (targetPath.empty())
        return ErrorOf(ENOENT);
    if (const int code = ResolveSymlinks(targetPath, target_))
        return ErrorOf(code);

    struct stat seen;
    if (currentCalls.lstat(target_.c_str(), &seen) != 0) {
        if (errno != ENOENT)
            return ErrorOf(errno);
        if (hasExpected_ && expected_.mustExist)
            return ErrorOf(ENOENT);
    } else {
        if (S_ISLNK(seen.st_mode))  // a link put there since the name was resolved
            return NotTheFileRead();
        if (S_ISDIR(seen.st_mode))
            return ErrorOf(EISDIR);
        if (!S_ISREG(seen.st_mode))
            return ErrorOf(EINVAL);
        // The old file stays open: its permissions and attributes are copied from it, and its
        // size and time are checked through it right before the rename.
        oldFd_ = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (oldFd_ < 0)
            return ErrorOf(errno);
        if (currentCalls.fstat(oldFd_, &old_) != 0)
            return Failed(ErrorOf(errno));
        exists_ = true;
        if (!SameFile(old_, seen.st_dev, seen.st_ino) ||
            (hasExpected_ && !SameFile(old_, expected_.device, expected_.inode))) {
            return Failed(NotTheFileRead());
        }
        if (const int code = MayReplace(target_, old_))
            return Failed(ErrorOf(code));
    }

    // A new file gets 0666 less the umask from the kernel itself (reading the umask is not
    // thread-safe); a replacement stays private until Commit gives it the old file's bits.
    if (WriteError error = CreateTemporary(exists_ ? 0600 : 0666))
        return Failed(error);
    if (WriteError error = CheckTarget())
        return Failed(error);
    return {};
}

WriteError AtomicFileWriter::CreateTemporary(mode_t mode) {
    const std::string folder = FolderOf(target_);
    const auto cannotCreate = [&folder](int code) {
        return ErrorOf(code,
                       "cannot create a temporary file in " + folder + ": " + std::strerror(code));
    };
    // An unnamed file: nothing is left behind however the process ends.
    fd_ = currentCalls.open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
        unnamed_ = true;
        return {};
    }
    // File systems without O_TMPFILE say so in one of these ways; anything else is the reason.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return cannotCreate(errno);

    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = TemporaryNameFor(target_);
        pendingSlot_ = PublishPending(temporary_);
        if (pendingSlot_ < 0 || !BeginNaming()) {
            Forget();
            return cannotCreate(closingDown.load() ? EINTR : EAGAIN);
        }
        fd_ = currentCalls.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        const int code = errno;
        EndNaming();
        if (fd_ >= 0)
            return {};
        Forget();
        if (code != EEXIST)
            return cannotCreate(code);
    }
    return cannotCreate(EEXIST);
}

// The target must still be the old file (or still be missing when none was there): a name swapped
// for a link or another file since it was opened is never replaced.
WriteError AtomicFileWriter::CheckTarget() const {
    if (!exists_)
        return {};
    struct stat now;
    if (currentCalls.lstat(target_.c_str(), &now) != 0 || !S_ISREG(now.st_mode) ||
        !SameFile(now, old_.st_dev, old_.st_ino)) {
        return NotTheFileRead();
    }
    if (hasExpected_ && expected_.unchanged) {
        struct stat current;
        if (currentCalls.fstat(oldFd_, &current) != 0)
            return ErrorOf(errno);
        if (current.st_size != expected_.size ||
            current.st_mtim.tv_sec != expected_.modified.tv_sec ||
            current.st_mtim.tv_nsec != expected_.modified.tv_nsec) {
            return ChangedWhileConverted();
        }
    }
    return {};
}

// Owner and group first (changing them clears the special bits), then the attributes, then the
// permissions with the ACL, then the mode itself, after the last write, so that the kernel does
// not clear set-user-ID and set-group-ID again. Access is never wider than the old file's: a
// group that cannot be kept loses what it had beyond everyone else, and special bits go with an
// owner or group that could not be kept.
WriteError AtomicFileWriter::CopyMetadata() {
    struct stat mine;
    if (currentCalls.fstat(fd_, &mine) != 0)
        return ErrorOf(errno);
    bool ownerKept = mine.st_uid == old_.st_uid;
    bool groupKept = mine.st_gid == old_.st_gid;
    if (!ownerKept || !groupKept) {
        if (currentCalls.fchown(fd_, old_.st_uid, old_.st_gid) == 0) {
            ownerKept = groupKept = true;
        } else if (!groupKept &&
                   currentCalls.fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) == 0) {
            groupKept = true;
        }
    }
    if (currentCalls.attrCopy(target_.c_str(), oldFd_, target_.c_str(), fd_, nullptr, nullptr) != 0)
        return ErrorOf(errno);
    if (currentCalls.permCopy(target_.c_str(), oldFd_, target_.c_str(), fd_, nullptr) != 0)
        return ErrorOf(errno);

    mode_t mode = old_.st_mode & 07777;
    if (!ownerKept)
        mode &= ~S_ISUID;
    if (!groupKept) {
        const mode_t groupOnly = (mode >> 3) & 07 & ~mode & 07;
        mode &= ~(S_ISGID | (groupOnly << 3));
    }
    // With an ACL the group bits are its mask, which the copy has just set to these same bits.
    if (currentCalls.fchmod(fd_, mode) != 0)
        return ErrorOf(errno);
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
        if (written <= 0)
            return Failed(ErrorOf(written < 0 ? errno : EIO));
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

WriteError AtomicFileWriter::Commit() {
    if (fd_ < 0)
        return ErrorOf(EBADF);
    if (exists_) {
        if (WriteError error = CopyMetadata())
            return Failed(error);
    }
    if (currentCalls.fsync(fd_) != 0)
        return Failed(ErrorOf(errno));
    if (unnamed_) {
        // The unnamed file gets a name beside the target only for the moment of the rename.
        const std::string name = TemporaryNameFor(target_);
        pendingSlot_ = PublishPending(name);
        if (pendingSlot_ < 0 || !BeginNaming()) {
            const int code = closingDown.load() ? EINTR : EAGAIN;
            Forget();
            return Failed(ErrorOf(code));
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        const int linked =
            currentCalls.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        const int code = errno;
        if (linked == 0)
            temporary_ = name;
        EndNaming();
        if (linked != 0) {
            Forget();
            return Failed(ErrorOf(code));
        }
        unnamed_ = false;
    }
    const int fd = fd_;
    fd_ = -1;  // closed or not, the descriptor must not be used again
    if (currentCalls.close(fd) != 0)
        return Failed(ErrorOf(errno));
    if (WriteError error = CheckTarget())
        return Failed(error);
    if (currentCalls.rename(temporary_.c_str(), target_.c_str()) != 0)
        return Failed(ErrorOf(errno));
    Forget();
    if (oldFd_ >= 0) {
        ::close(oldFd_);
        oldFd_ = -1;
    }
    FlushFolder(FolderOf(target_));
    return {};
}

WriteError AtomicFileWriter::Failed(WriteError error) {
    Abandon();
    return error;
}

void AtomicFileWriter::Abandon() {
    if (fd_ >= 0) {
        currentCalls.close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty())
        currentCalls.unlink(temporary_.c_str());
    Forget();
    unnamed_ = false;
    if (oldFd_ >= 0) {
        ::close(oldFd_);
        oldFd_ = -1;
    }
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
