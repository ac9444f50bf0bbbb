// Atomic replacement of a file's content. The target's path is looked up once: its folder is
// opened (a symlink in the last place is followed by hand, each hop from the folder that holds
// it), the old file is opened relative to that folder without following a link, and the
// temporary file (unnamed with O_TMPFILE where the file system allows) is made, linked in and
// exchanged with the target relative to the same folder descriptor. What the exchange takes
// out of the target's name is checked to be the file that was read; anything else is exchanged
// back. A CommitBatch flushes many prepared temporary files with one syncfs before exchanging
// each, and each folder once after. Every call that creates, fills, flushes, checks or moves the
// temporary file goes through the FileSystemCalls table so that tests can make any step fail or
// race. Opening the folder and the old file, following symlinks, the access check and the look
// for stale temporary files do not. What a failure means to a person is the caller's business.
#include "posix/SafeReplace.h"

#include "posix/BackgroundCloser.h"
#include "posix/FileSystemCalls.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace safe {

namespace {

int SystemOpenat(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}
int SystemRenameat2(int fromFolder, const char* from, int toFolder, const char* to,
                    unsigned flags) {
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}
int SystemFstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}
int SystemFstatat(int folder, const char* name, struct stat* status, int flags) {
    return ::fstatat(folder, name, status, flags);
}

const FileSystemCalls kSystemCalls = {SystemOpenat, ::write,        ::fsync,        ::syncfs,
                                      ::fsync,      ::fchmod,       ::close,        SystemRenameat2,
                                      ::unlinkat,   SystemFstat,    SystemFstatat,  ::fchown,
                                      ::linkat,     ::perm_copy_fd, ::attr_copy_fd, ::access};
FileSystemCalls currentCalls = kSystemCalls;

// Whether an unnamed temporary file can later be given its name: linkat reaches it only through
// /proc/self/fd, which a chroot, a container or an early boot may not have mounted. Without it
// the named form is the one that works. Asked once per set of calls: -1 not yet, 0 no, 1 yes.
std::atomic<int> unnamedFilesNameable{-1};

bool UnnamedFilesCanBeNamed() {
    int known = unnamedFilesNameable.load(std::memory_order_relaxed);
    if (known < 0) {
        known = currentCalls.access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
        unnamedFilesNameable.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return SameFile(a, b.st_dev, b.st_ino);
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

// A path that ends in a folder's own name ("x/", ".", "..") names no file in a folder; it is
// refused the way the kernel would refuse writing it.
bool NamesAFolderItself(const std::string& name) {
    return name.empty() || name == "." || name == "..";
}

WriteError RefuseFolderItself(int from, const std::string& path) {
    struct stat status;
    if (::fstatat(from, path.c_str(), &status, 0) != 0)
        return ErrorOf(errno);
    return ErrorOf(S_ISDIR(status.st_mode) ? EISDIR : ENOTDIR);
}

// Opens `folder` relative to `from` (a folder descriptor or AT_FDCWD). Readable where it may be
// read, so that it can be flushed and searched for stale temporary files; O_PATH otherwise,
// which is all that creating, linking and renaming relative to it need.
int OpenFolder(int from, const std::string& folder, bool& readable) {
    int fd = ::openat(from, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = ::openat(from, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// May the caller replace this file? Not when it may not write it: replacing would hand it a
// file it was not allowed to change. Root may write anything, so for root a file without any
// write bit counts as read-only on purpose. The open file itself is asked; kernels that cannot
// (before faccessat2) are asked by name, in the same folder.
int MayReplace(int fd, int folder, const std::string& name, const struct stat& status) {
    if (::geteuid() == 0)
        return (status.st_mode & 0222) != 0 ? 0 : EACCES;
    if (::faccessat(fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOENT)
        return errno;
    return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// ".NAME.vyn-PID-N-XXXXXXXX": the pattern that RemoveStaleTemporaries looks for, and nothing
// else.
std::string TemporaryNameFor(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    // Keep the whole name within NAME_MAX however long the target's name is.
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".vyn-%ld-%u-%08x", static_cast<long>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    return "." + name.substr(0, 200) + suffix;
}

// Reads the decimal number that ends at `end` (exclusive) in `name`, walking back; digits
// exactly as printf writes them (no sign, no leading zero). Returns where it starts, or npos.
std::size_t NumberBefore(const std::string& name, std::size_t end, unsigned long long& value) {
    std::size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    const std::size_t digits = end - start;
    if (digits == 0 || digits > 19 || (digits > 1 && name[start] == '0'))
        return std::string::npos;
    value = std::stoull(name.substr(start, digits));
    return start;
}

// Is `name` one of this writer's temporary names, and of which process?
bool IsTemporaryName(const std::string& name, pid_t& pid) {
    constexpr std::size_t kHex = 8;
    if (name.size() < 1 + 1 + 5 + 1 + 1 + 1 + 1 + kHex || name[0] != '.')
        return false;
    const std::size_t hexAt = name.size() - kHex;
    for (std::size_t i = hexAt; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    if (name[hexAt - 1] != '-')
        return false;
    unsigned long long counter = 0, process = 0;
    const std::size_t counterAt = NumberBefore(name, hexAt - 1, counter);
    if (counterAt == std::string::npos || counterAt == 0 || name[counterAt - 1] != '-' ||
        counter > UINT_MAX)
        return false;
    const std::size_t pidAt = NumberBefore(name, counterAt - 1, process);
    if (pidAt == std::string::npos || process == 0 || process > INT_MAX)
        return false;
    // "." + at least one byte of the target's name, then ".vyn-".
    if (pidAt < 2 + 5 || name.compare(pidAt - 5, 5, ".vyn-") != 0 || pidAt - 5 > 1 + 200)
        return false;
    pid = static_cast<pid_t>(process);
    return true;
}

// Folders this process has already cleared of stale temporary files: once a run is enough, as
// every temporary file made since belongs to a live process, and a walk writing thousands of
// files into one folder must not read it thousands of times.
std::mutex clearedMutex;
std::set<std::pair<dev_t, ino_t>> clearedFolders;

// A temporary file is left behind when the process is killed (SIGKILL, a crash, a power cut)
// after the file got its name and before the exchange. Removed here: only names of exactly our
// pattern, regular files owned by this user, whose process is gone. A running process's file,
// another user's file and anything else stay.
void RemoveStaleTemporaries(int folder) {
    struct stat self;
    if (::fstat(folder, &self) != 0)
        return;
    {
        std::lock_guard<std::mutex> lock(clearedMutex);
        if (!clearedFolders.insert({self.st_dev, self.st_ino}).second)
            return;
    }
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::pair<std::string, pid_t>> candidates;
    while (const dirent* entry = ::readdir(entries)) {
        pid_t pid = 0;
        if (IsTemporaryName(entry->d_name, pid))
            candidates.emplace_back(entry->d_name, pid);
    }
    ::closedir(entries);
    const uid_t me = ::geteuid();
    for (const auto& [name, pid] : candidates) {
        struct stat status;
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != me) {
            continue;
        }
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(folder, name.c_str(), 0);
    }
}

// "owner alice (uid 1001)", or "owner uid 1001" for a number without a name.
std::string OwnerName(uid_t uid) {
    struct passwd entry, *found = nullptr;
    std::vector<char> buffer(16384);
    std::string text = "owner ";
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return text + found->pw_name + " (uid " + std::to_string(uid) + ")";
    return text + "uid " + std::to_string(uid);
}

// The names a signal handler may unlink, each with the folder descriptor it is relative to. A
// slot is claimed (state 1) while its name is being written, published (state 2) before the
// temporary file gets that name, and freed (state 0) once the file is exchanged or removed, and
// before its folder's descriptor is closed. The handler reads only published slots.
constexpr int kPendingSlots = 1024;
struct PendingSlot {
    std::atomic<int> state{0};
    int folder = 0;
    char name[NAME_MAX + 1] = {};
};
constinit PendingSlot pendingSlots[kPendingSlots];  // zero pages until used
static_assert(std::atomic<int>::is_always_lock_free);

// Once a deadly signal is being handled no temporary file gets a name any more, and the handler
// waits for names being given right now (on other threads) before it removes them all.
std::atomic<bool> closingDown{false};
std::atomic<int> namingNow{0};
thread_local int namingOnThisThread = 0;

int PublishPending(int folder, const std::string& name) {
    if (name.size() > NAME_MAX)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = 0;
        if (pendingSlots[i].state.compare_exchange_strong(expected, 1)) {
            if (closingDown.load()) {
                pendingSlots[i].state.store(0);
                return -1;
            }
            pendingSlots[i].folder = folder;
            std::memcpy(pendingSlots[i].name, name.c_str(), name.size() + 1);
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

// While the new file trades places with the target, the temporary name may for a moment hold
// the old file or a file that someone else put in the target's place: a signal handler must not
// unlink that name until the writer has looked at it. Signals are held on this thread, and a
// handler on another thread waits for the section to end, as for a name being given. SIGKILL
// cannot be held: a kill inside the section leaves the name behind.
class QuietSection {
  public:
    QuietSection() {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
        entered_ = BeginNaming();
    }
    ~QuietSection() {
        if (entered_)
            EndNaming();
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    QuietSection(const QuietSection&) = delete;
    QuietSection& operator=(const QuietSection&) = delete;
    bool entered() const { return entered_; }

  private:
    sigset_t previous_;
    bool entered_ = false;
};

}  // namespace

const FileSystemCalls& SystemFileCalls() {
    return kSystemCalls;
}

void SetFileSystemCalls(const FileSystemCalls& calls) {
    currentCalls = calls;
    unnamedFilesNameable.store(-1);
    std::lock_guard<std::mutex> lock(clearedMutex);
    clearedFolders.clear();
}

void RemovePendingTemporaryFiles() noexcept {
    closingDown.store(true);
    while (namingNow.load() > namingOnThisThread)
        ::sched_yield();
    for (auto& slot : pendingSlots) {
        if (slot.state.load() == 2)
            ::unlinkat(slot.folder, slot.name, 0);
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

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      folderPath_(std::move(other.folderPath_)),
      name_(std::move(other.name_)),
      folderFd_(std::exchange(other.folderFd_, -1)),
      folderReadable_(other.folderReadable_),
      temporary_(std::move(other.temporary_)),
      temporaryPath_(std::move(other.temporaryPath_)),
      fd_(std::exchange(other.fd_, -1)),
      oldFd_(std::exchange(other.oldFd_, -1)),
      ownsOldFd_(other.ownsOldFd_),
      new_(other.new_),
      ownerKept_(other.ownerKept_),
      groupKept_(other.groupKept_),
      allowOwnerChange_(other.allowOwnerChange_),
      unnamed_(std::exchange(other.unnamed_, false)),
      exists_(other.exists_),
      prepared_(std::exchange(other.prepared_, false)),
      written_(std::exchange(other.written_, 0)),
      old_(other.old_),
      expected_(other.expected_),
      hasExpected_(other.hasExpected_),
      pendingSlot_(std::exchange(other.pendingSlot_, -1)),
      oldFileCloser_(other.oldFileCloser_) {
    // The published slot names the same folder descriptor, which moved along with it.
    other.temporary_.clear();
    other.temporaryPath_.clear();
}

WriteError AtomicFileWriter::Open(const std::string& targetPath, const ExpectedFile* expected) {
    Abandon();
    hasExpected_ = expected != nullptr;
    expected_ = hasExpected_ ? *expected : ExpectedFile{};
    if (WriteError error = OpenIn(AT_FDCWD, targetPath))
        return Failed(error);
    return {};
}

WriteError AtomicFileWriter::Open(int folderFd, const std::string& name,
                                  const ExpectedFile* expected) {
    Abandon();
    hasExpected_ = expected != nullptr;
    expected_ = hasExpected_ ? *expected : ExpectedFile{};
    if (folderFd < 0)
        return ErrorOf(EBADF);
    if (WriteError error = OpenIn(folderFd, name))
        return Failed(error);
    return {};
}

// The one lookup of the path: its folder is opened relative to `startFolder`, and a symlink in
// the last place is followed by hand, because a dangling link must still lead to the name that
// the new file will take (realpath refuses it). Each hop opens the next folder relative to the
// folder that holds the link, which is where relative link contents start. From then on only
// the folder descriptor and the name in it are used.
WriteError AtomicFileWriter::OpenIn(int startFolder, const std::string& path) {
    exists_ = false;
    old_ = {};
    new_ = {};
    ownerKept_ = groupKept_ = true;
    if (path.empty())
        return ErrorOf(ENOENT);
    target_ = path;
    std::string name = NameOf(path);
    if (NamesAFolderItself(name))
        return RefuseFolderItself(startFolder, path);
    folderFd_ = OpenFolder(startFolder, FolderOf(path), folderReadable_);
    if (folderFd_ < 0)
        return ErrorOf(errno);

    struct stat seen;
    bool found = false;
    for (int hop = 0;; ++hop) {
        if (::fstatat(folderFd_, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return ErrorOf(errno);
            break;
        }
        if (!S_ISLNK(seen.st_mode)) {
            found = true;
            break;
        }
        if (hop == 40)
            return ErrorOf(ELOOP);
        char link[PATH_MAX];
        const ssize_t length = ::readlinkat(folderFd_, name.c_str(), link, sizeof link);
        if (length < 0)
            return ErrorOf(errno);
        if (static_cast<std::size_t>(length) >= sizeof link)
            return ErrorOf(ENAMETOOLONG);
        const std::string next(link, static_cast<std::size_t>(length));
        if (next.empty())
            return ErrorOf(ENOENT);
        if (NamesAFolderItself(NameOf(next)))
            return RefuseFolderItself(folderFd_, next);
        bool readable = false;
        const int nextFolder = OpenFolder(folderFd_, FolderOf(next), readable);
        if (nextFolder < 0)
            return ErrorOf(errno);
        ::close(folderFd_);
        folderFd_ = nextFolder;
        folderReadable_ = readable;
        target_ = next[0] == '/' ? next : FolderOf(target_) + "/" + next;
        name = NameOf(next);
    }
    name_ = name;
    folderPath_ = FolderOf(target_);

    if (!found) {
        if (hasExpected_ && expected_.mustExist)
            return ErrorOf(ENOENT);
    } else {
        if (S_ISDIR(seen.st_mode))
            return ErrorOf(EISDIR);
        if (!S_ISREG(seen.st_mode))
            return ErrorOf(EINVAL);
        // The old file stays open: its permissions and attributes are copied from it, and its
        // size and time are checked through it right before the exchange. A link put in its
        // place since the name was looked at is not followed (ELOOP).
        if (hasExpected_ && expected_.descriptor >= 0) {
            oldFd_ = expected_.descriptor;
            ownsOldFd_ = false;
        } else {
            oldFd_ = ::openat(folderFd_, name_.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (oldFd_ < 0)
                return errno == ELOOP ? NotTheFileRead() : ErrorOf(errno);
            ownsOldFd_ = true;
        }
        if (currentCalls.fstat(oldFd_, &old_) != 0)
            return ErrorOf(errno);
        exists_ = true;
        if (!SameFile(old_, seen) ||
            (hasExpected_ && !SameFile(old_, expected_.device, expected_.inode))) {
            return NotTheFileRead();
        }
        if (const int code = MayReplace(oldFd_, folderFd_, name_, old_))
            return ErrorOf(code);
    }

    if (folderReadable_)
        RemoveStaleTemporaries(folderFd_);
    // A new file gets 0666 less the umask from the kernel itself (reading the umask is not
    // thread-safe); a replacement stays private until Commit gives it the old file's bits.
    if (WriteError error = CreateTemporary(exists_ ? 0600 : 0666))
        return error;
    if (exists_) {
        if (WriteError error = KeepOwner())
            return error;
    }
    return CheckTarget();
}

WriteError AtomicFileWriter::CreateTemporary(mode_t mode) {
    const auto cannotCreate = [this](int code) {
        return ErrorOf(
            code, "cannot create a temporary file in " + folderPath_ + ": " + std::strerror(code));
    };
    // An unnamed file: nothing is left behind however the process ends.
    if (UnnamedFilesCanBeNamed()) {
        fd_ = currentCalls.openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            unnamed_ = true;
            return {};
        }
        // File systems without O_TMPFILE say so in one of these ways; anything else is the
        // reason.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return cannotCreate(errno);
    }

    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = TemporaryNameFor(name_);
        if (!GiveName(name))
            return cannotCreate(closingDown.load() ? EINTR : EAGAIN);
        fd_ = currentCalls.openat(folderFd_, name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        const int code = errno;
        EndNaming();
        if (fd_ >= 0) {
            temporary_ = name;
            temporaryPath_ = folderPath_ + "/" + name;
            return {};
        }
        Forget();
        if (code != EEXIST)
            return cannotCreate(code);
    }
    return cannotCreate(EEXIST);
}

// Publishes `name` for the signal handler and begins naming; false (nothing published) when the
// list is full or the process is going down. EndNaming follows the call that gives the name.
bool AtomicFileWriter::GiveName(std::string& name) {
    pendingSlot_ = PublishPending(folderFd_, name);
    if (pendingSlot_ < 0 || !BeginNaming()) {
        Forget();
        return false;
    }
    return true;
}

// The old file's owner and group go to the temporary file first, before anything is written:
// an owner that cannot be kept is known before the work is done. Changing them clears the
// special bits, which Commit sets last.
WriteError AtomicFileWriter::KeepOwner() {
    struct stat mine;
    if (currentCalls.fstat(fd_, &mine) != 0)
        return ErrorOf(errno);
    ownerKept_ = mine.st_uid == old_.st_uid;
    groupKept_ = mine.st_gid == old_.st_gid;
    if (!ownerKept_ || !groupKept_) {
        if (currentCalls.fchown(fd_, old_.st_uid, old_.st_gid) == 0) {
            ownerKept_ = groupKept_ = true;
        } else if (!groupKept_ &&
                   currentCalls.fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) == 0) {
            groupKept_ = true;
        }
    }
    // Silently handing another user's file to the caller would change who may write it.
    if (!ownerKept_ && !allowOwnerChange_)
        return ErrorOf(EPERM, OwnerName(old_.st_uid) + " cannot be kept; not replaced");
    return {};
}

// The target must still be the old file: a name swapped for a link or another file since it was
// opened is never replaced. Checked before the exchange so that a swap already made is refused
// without one; the exchange itself checks again what it took out.
WriteError AtomicFileWriter::CheckTarget() const {
    if (!exists_)
        return {};
    struct stat now;
    if (currentCalls.fstatat(folderFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(now.st_mode) || !SameFile(now, old_)) {
        return NotTheFileRead();
    }
    return CheckUnchanged();
}

WriteError AtomicFileWriter::CheckUnchanged() const {
    if (!hasExpected_ || !expected_.unchanged)
        return {};
    struct stat current;
    if (currentCalls.fstat(oldFd_, &current) != 0)
        return ErrorOf(errno);
    if (current.st_size != expected_.size || current.st_mtim.tv_sec != expected_.modified.tv_sec ||
        current.st_mtim.tv_nsec != expected_.modified.tv_nsec) {
        return ChangedWhileConverted();
    }
    return {};
}

// The attributes, then the permissions with the ACL, then the mode itself, after the last write,
// so that the kernel does not clear set-user-ID and set-group-ID again. Access is never wider
// than the old file's: a group that could not be kept loses what it had beyond everyone else,
// and special bits go with an owner or group that could not be kept.
WriteError AtomicFileWriter::CopyMetadata() {
    if (currentCalls.attrCopy(target_.c_str(), oldFd_, target_.c_str(), fd_, nullptr, nullptr) != 0)
        return ErrorOf(errno);
    if (currentCalls.permCopy(target_.c_str(), oldFd_, target_.c_str(), fd_, nullptr) != 0)
        return ErrorOf(errno);

    mode_t mode = old_.st_mode & 07777;
    if (!ownerKept_)
        mode &= ~S_ISUID;
    if (!groupKept_) {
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
        written_ += static_cast<std::size_t>(written);
    }
    return {};
}

WriteError AtomicFileWriter::Prepare() {
    if (fd_ < 0)
        return ErrorOf(EBADF);
    if (prepared_)
        return {};
    if (exists_) {
        if (WriteError error = CopyMetadata())
            return Failed(error);
    }
    // The caller's descriptor of the old file may be closed before a batch commits.
    if (oldFd_ >= 0 && !ownsOldFd_) {
        const int own = ::fcntl(oldFd_, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return Failed(ErrorOf(errno));
        oldFd_ = own;
        ownsOldFd_ = true;
    }
    prepared_ = true;
    return {};
}

WriteError AtomicFileWriter::Flush() {
    if (currentCalls.fsync(fd_) != 0)
        return Failed(ErrorOf(errno));
    return {};
}

WriteError AtomicFileWriter::Commit() {
    if (fd_ < 0)
        return ErrorOf(EBADF);
    if (exists_ && !prepared_) {
        if (WriteError error = CopyMetadata())
            return Failed(error);
    }
    if (WriteError error = Flush())
        return error;
    return Place(true);
}

// The file system a prepared writer writes to.
dev_t AtomicFileWriter::Device() const {
    if (exists_)
        return old_.st_dev;
    struct stat folder = {};
    ::fstat(folderFd_, &folder);
    return folder.st_dev;
}

WriteError AtomicFileWriter::Place(bool flushFolder) {
    if (fd_ < 0)
        return ErrorOf(EBADF);
    // What was written, so that only this file is ever removed under the temporary name.
    if (currentCalls.fstat(fd_, &new_) != 0)
        return Failed(ErrorOf(errno));
    if (unnamed_) {
        // The unnamed file gets a name beside the target only for the moment of the exchange.
        std::string name = TemporaryNameFor(name_);
        if (!GiveName(name))
            return Failed(ErrorOf(closingDown.load() ? EINTR : EAGAIN));
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        const int linked =
            currentCalls.linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW);
        const int code = errno;
        if (linked == 0) {
            temporary_ = name;
            temporaryPath_ = folderPath_ + "/" + name;
        }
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
    {
        QuietSection quiet;
        if (!quiet.entered())
            return Failed(ErrorOf(EINTR));
        if (WriteError error = exists_ ? Exchange() : PutInPlace())
            return Failed(error);
    }
    if (flushFolder && folderReadable_)
        currentCalls.fsyncFolder(folderFd_);  // makes the exchange durable; it happened anyway
    Abandon();                                // closes the old file and the folder
    return {};
}

// A new file takes a name that must still be free: a file that appeared there meanwhile is not
// replaced.
WriteError AtomicFileWriter::PutInPlace() {
    if (currentCalls.renameat2(folderFd_, temporary_.c_str(), folderFd_, name_.c_str(),
                               RENAME_NOREPLACE) == 0) {
        Forget();
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS)
        return ErrorOf(errno);
    // This file system cannot refuse to replace: a file created between this check and the
    // rename would be replaced, the one window left there.
    struct stat status;
    if (currentCalls.fstatat(folderFd_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return ErrorOf(EEXIST);
    if (currentCalls.renameat2(folderFd_, temporary_.c_str(), folderFd_, name_.c_str(), 0) != 0)
        return ErrorOf(errno);
    Forget();
    return {};
}

// The new file and the target's name trade places in one step, and what came out under the
// temporary name is checked: the file that was read (and, when asked, unchanged) is removed;
// anything else was put in the target's place by someone else since it was checked, and the
// two are traded back, so that nothing is lost. A file that moved again meanwhile is left
// under the temporary name rather than removed.
WriteError AtomicFileWriter::Exchange() {
    // Called in a QuietSection; the temporary name stays published for the signal handler only
    // while it holds the new file, and is forgotten as soon as it holds anything else.
    const std::string temporary = temporary_;
    const std::string left = temporaryPath_;  // for the message if the old file stays there
    const char* name = name_.c_str();
    if (currentCalls.renameat2(folderFd_, temporary.c_str(), folderFd_, name, RENAME_EXCHANGE) !=
        0) {
        if (errno != EINVAL && errno != ENOSYS)
            return ErrorOf(errno);
        // Only where the file system cannot exchange two names: a plain rename, checked right
        // before (CheckTarget in Commit). A name swapped between that check and the rename is
        // replaced; this is the one window left on such a file system.
        if (currentCalls.renameat2(folderFd_, temporary.c_str(), folderFd_, name, 0) != 0)
            return ErrorOf(errno);
        Forget();
        return {};
    }
    struct stat out;
    WriteError error;
    if (currentCalls.fstatat(folderFd_, temporary.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0)
        error = ErrorOf(errno);
    else if (!SameFile(out, old_))
        error = NotTheFileRead();
    else
        error = CheckUnchanged();
    if (!error) {
        Forget();  // the name holds the old file, which goes now
        if (currentCalls.unlinkat(folderFd_, temporary.c_str(), 0) != 0) {
            const int code = errno;
            return ErrorOf(code, "was replaced, but its old text is left in " + left + ": " +
                                     std::strerror(code));
        }
        return {};
    }

    // Trade back until the temporary name holds the new file again, which alone is removed. A
    // file that keeps being moved meanwhile is given a name of its own (never the temporary
    // pattern, which a later run would take for stale and remove), and the error says where.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (currentCalls.renameat2(folderFd_, temporary.c_str(), folderFd_, name,
                                   RENAME_EXCHANGE) != 0) {
            const int code = errno;
            Forget();
            return ErrorOf(code, error.reason + "; the file found there is left in " +
                                     KeepFound(temporary) +
                                     " (putting it back failed: " + std::strerror(code) + ")");
        }
        struct stat back;
        if (currentCalls.fstatat(folderFd_, temporary.c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(back, new_)) {
            return error;  // Failed() removes the temporary name, which holds the new file again
        }
    }
    Forget();
    return ErrorOf(error.code, error.reason + "; a file moved there meanwhile is left in " +
                                   KeepFound(temporary));
}

// Moves a file that is not ours from the temporary name to "NAME.vyn-found-XXXXXXXX" beside the
// target; returns where it is now (still the temporary name if that failed).
std::string AtomicFileWriter::KeepFound(const std::string& temporary) {
    thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".vyn-found-%08x", static_cast<unsigned>(random()));
        const std::string kept = name_.substr(0, 200) + suffix;
        if (currentCalls.renameat2(folderFd_, temporary.c_str(), folderFd_, kept.c_str(),
                                   RENAME_NOREPLACE) == 0) {
            return folderPath_ + "/" + kept;
        }
        if (errno != EEXIST)
            break;
    }
    return folderPath_ + "/" + temporary;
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
        currentCalls.unlinkat(folderFd_, temporary_.c_str(), 0);
    Forget();
    unnamed_ = false;
    prepared_ = false;
    written_ = 0;
    if (oldFd_ >= 0 && ownsOldFd_) {
        if (oldFileCloser_ != nullptr)
            oldFileCloser_->Close(oldFd_);
        else
            ::close(oldFd_);
    }
    oldFd_ = -1;
    if (folderFd_ >= 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
}

void AtomicFileWriter::Forget() {
    ReleasePending(pendingSlot_);
    pendingSlot_ = -1;
    temporary_.clear();
    temporaryPath_.clear();
}

bool SyncfsReportsWriteErrors(const char* kernelRelease) {
    unsigned major = 0, minor = 0;
    if (kernelRelease == nullptr || std::sscanf(kernelRelease, "%u.%u", &major, &minor) != 2)
        return false;
    return major > 5 || (major == 5 && minor >= 8);
}

namespace {
bool RunningKernelSyncfsReportsErrors() {
    static const bool reports = [] {
        struct utsname system;
        return ::uname(&system) == 0 && SyncfsReportsWriteErrors(system.release);
    }();
    return reports;
}
}  // namespace

CommitBatch::~CommitBatch() = default;  // each writer abandons itself

std::size_t CommitBatch::Add(AtomicFileWriter&& writer) {
    bytes_ += writer.written_;
    writers_.push_back(std::make_unique<AtomicFileWriter>(std::move(writer)));
    writers_.back()->oldFileCloser_ = oldFileCloser_;
    return writers_.size() - 1;
}

std::vector<WriteError> CommitBatch::Commit() {
    // The batch is empty afterwards however this ends: a writer not exchanged by then is
    // abandoned, and its target stays as it was.
    struct Emptied {
        CommitBatch& batch;
        ~Emptied() {
            batch.writers_.clear();
            batch.bytes_ = 0;
        }
    } emptied{*this};
    std::vector<WriteError> results(writers_.size());
    std::vector<bool> durable(writers_.size(), false);
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        if (writers_[i]->fd_ < 0 || !writers_[i]->prepared_)
            results[i] = ErrorOf(EBADF);
    }
    // One flush of each file system for all its temporary files. Where it fails, nothing says
    // which file it failed for, so each file is flushed on its own and fails alone.
    // Every list is sized before the first file is exchanged: memory running out cannot stop
    // a batch half committed.
    std::vector<dev_t> flushed;
    flushed.reserve(writers_.size());
    std::vector<std::pair<std::pair<dev_t, ino_t>, int>> folders;
    folders.reserve(writers_.size());
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        if (results[i])
            continue;
        const dev_t device = writers_[i]->Device();
        if (std::find(flushed.begin(), flushed.end(), device) != flushed.end())
            continue;
        flushed.push_back(device);
        // The first writer's temporary file was opened before the others: a failed write-back
        // of any of them since then makes syncfs on it fail.
        if (!RunningKernelSyncfsReportsErrors() || currentCalls.syncfs(writers_[i]->fd_) != 0)
            continue;
        for (std::size_t j = i; j < writers_.size(); ++j) {
            if (!results[j] && writers_[j]->Device() == device)
                durable[j] = true;
        }
    }
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        if (!results[i] && !durable[i])
            results[i] = writers_[i]->Flush();
    }
    // Exchanged only once durable; each folder is flushed once, after its last exchange.
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        AtomicFileWriter& writer = *writers_[i];
        if (results[i])
            continue;
        struct stat status;
        if (writer.folderReadable_ && ::fstat(writer.folderFd_, &status) == 0) {
            const std::pair identity{status.st_dev, status.st_ino};
            const bool known = std::any_of(folders.begin(), folders.end(),
                                           [&](const auto& f) { return f.first == identity; });
            // The writer closes its own descriptor of the folder once it is done.
            const int folder = known ? -1 : ::fcntl(writer.folderFd_, F_DUPFD_CLOEXEC, 0);
            if (folder >= 0)
                folders.push_back({identity, folder});
        }
        results[i] = writer.Place(false);
    }
    for (const auto& [identity, folder] : folders) {
        currentCalls.fsyncFolder(folder);
        ::close(folder);
    }
    return results;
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
