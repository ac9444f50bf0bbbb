// Writing a file so that its old content survives any failure and nothing but that file is ever
// replaced: the new bytes go to a temporary file in the target's folder (unnamed where the file
// system allows, so that not even SIGKILL leaves it behind), which is linked in and exchanged
// with the target only once written whole, flushed, and given the old file's owner, group,
// permissions, ACL and extended attributes. The path is looked up once: the target's folder is
// opened, and every later step names files relative to that descriptor, so a folder swapped for
// a link meanwhile changes nothing. Through a symlink the link's target is replaced and the link
// stays. The target must still be the file that was read (same device and inode) when it is
// opened, and what the exchange took out of the name is checked: anything else is put back. A
// read-only target, and an owner that cannot be kept (unless allowed), are refused. Hard links are
// split: the other names keep the old text. Stale temporary files of this writer whose process is
// gone are removed from a folder before it is written to. Many replacements may be made durable
// together (CommitBatch): each temporary file is written whole first, the file system is flushed
// once for all of them, and only then is each exchanged, so that after a crash every target is
// still either its old or its new text. What to write, and what to tell a person on failure, is
// the caller's business. Linux (renameat2, syncfs, /proc/self/fd), libacl and libattr only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace safe {

// The error code of a target that is no longer the file that was read, or that changed while it
// was converted. Its reason says which.
inline constexpr int kChangedMeanwhile = ESTALE;

struct WriteError {
    int code = 0;        // errno of the failed step; 0 means no error
    std::string reason;  // strerror(code), or a sentence naming what went wrong, for messages
                         // that name the file and the reason
    explicit operator bool() const { return code != 0; }
};

// The file that a replacement must replace: the one whose bytes were read.
struct ExpectedFile {
    dev_t device = 0;
    ino_t inode = 0;
    // Also refuse when the file's size or modification time moved on since it was read.
    bool unchanged = false;
    off_t size = 0;
    struct timespec modified = {};
    // A missing target is an error rather than a new file.
    bool mustExist = false;
    // The open file that was read, when the caller still holds it: borrowed (never closed) to
    // copy permissions and attributes from, so that the writer needs one descriptor less. It is
    // checked to be the file found in the folder like any other.
    int descriptor = -1;

    // The file as `status` (fstat of the descriptor that was read) shows it, size and time
    // included, which must exist.
    static ExpectedFile ReadFrom(const struct stat& status);
};

class BackgroundCloser;
class CommitBatch;

// One replacement of one file. Open, Write any number of times, then Commit (or Prepare and hand
// it to a CommitBatch). Destroying an uncommitted writer removes its temporary file and leaves
// the target untouched. A writer may be opened again for another file; AllowOwnerChange stays
// as set. Moving a writer hands its temporary file, descriptors and target on.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    ~AtomicFileWriter();

    // Resolves `targetPath` through symlinks, refuses an existing target that is not a regular
    // file (EISDIR for a directory, EINVAL for anything else), that the caller may not write
    // (EACCES; for root: no write bit at all) or that is not `expected` (kChangedMeanwhile),
    // and creates the private temporary file in the resolved target's folder (0666 & ~umask
    // for a new file). A temporary file that cannot be made says so, naming the folder.
    // The folder is opened once, here; the file is opened relative to it without following a
    // link, and the temporary file is made, linked and exchanged relative to that same folder
    // descriptor, so nothing after this looks a path up again.
    WriteError Open(const std::string& targetPath, const ExpectedFile* expected = nullptr);
    // The same for `name` (a path, usually one name) relative to the open folder `folderFd`, for
    // a walk that already holds it. The descriptor is borrowed only during this call: the
    // writer opens its own descriptor of the same folder (openat(folderFd, ".")) and neither
    // keeps nor closes the caller's, which may be an O_PATH descriptor.
    WriteError Open(int folderFd, const std::string& name, const ExpectedFile* expected = nullptr);
    // A target whose owner cannot be kept (the caller may not give the file to its owner) is
    // refused with EPERM by default ("owner alice (uid 1001) cannot be kept; not replaced");
    // allowed, the file becomes the caller's, and a group that cannot be kept either loses
    // what it had beyond everyone else.
    void AllowOwnerChange(bool allow) { allowOwnerChange_ = allow; }
    // Writes all `size` bytes (short writes and EINTR are retried).
    WriteError Write(const void* data, std::size_t size);
    // Gives the temporary file the old file's permissions, ACL and attributes (owner and group
    // were given at Open), flushes it, and exchanges it with the target; what comes out of the
    // target's name must be the file that was read, else it is exchanged back and nothing is
    // lost ("is no longer the file that was read; not replaced").
    WriteError Commit();
    // The first half of Commit: the temporary file is written whole and given the old file's
    // permissions, ACL and attributes, but neither flushed nor exchanged. A descriptor of the
    // file that was read, when it was borrowed (ExpectedFile::descriptor), is duplicated, so the
    // caller may close its own. Commit, or a CommitBatch, finishes it; failing, it is abandoned.
    WriteError Prepare();
    // Removes the temporary file; the target stays as it was. Safe to call more than once.
    void Abandon();

    const std::string& resolvedTarget() const { return target_; }
    // The temporary file's path (its folder as given, and its name) while one has a name (empty
    // otherwise; an unnamed temporary file gets one only for the moment of the exchange).
    const std::string& temporaryPath() const { return temporary_; }
    // The number of names the replaced file had (1 for a new file); after Commit, the other
    // names still show the old text.
    nlink_t linkCount() const { return old_.st_nlink == 0 ? 1 : old_.st_nlink; }

  private:
    friend class CommitBatch;
    WriteError OpenIn(int startFolder, const std::string& path);
    WriteError CreateTemporary(mode_t mode);
    WriteError CheckTarget() const;
    WriteError CheckUnchanged() const;
    WriteError KeepOwner();
    WriteError CopyMetadata();
    WriteError Exchange();
    WriteError PutInPlace();
    WriteError Flush();
    // Commit after the flush: links, checks and exchanges; the folder is flushed only when
    // `flushFolder` (a batch flushes each folder once, after all its exchanges).
    WriteError Place(bool flushFolder);
    dev_t Device() const;
    std::string KeepFound(const std::string& temporary);
    WriteError Failed(WriteError error);
    bool GiveName(std::string& name);
    void Forget();

    std::string target_;           // as given, with symlinks followed: for messages and callers
    std::string folderPath_;       // the folder as given, for messages
    std::string name_;             // the target's name in its folder
    int folderFd_ = -1;            // the target's folder, opened once
    bool folderReadable_ = false;  // folderFd_ is not O_PATH: it can be read and flushed
    std::string temporary_;        // the temporary file's name in that folder, while it has one
    std::string temporaryPath_;
    int fd_ = -1;
    int oldFd_ = -1;          // the old file, open to copy its permissions and attributes from
    bool ownsOldFd_ = false;  // false: the caller's descriptor (ExpectedFile::descriptor)
    struct stat new_ = {};    // the temporary file, as written
    bool ownerKept_ = true, groupKept_ = true;
    bool allowOwnerChange_ = false;
    bool unnamed_ = false;  // fd_ is an O_TMPFILE file without a name yet
    bool exists_ = false;
    bool prepared_ = false;    // Prepare has run: the metadata is copied, nothing is flushed yet
    std::size_t written_ = 0;  // bytes written to the temporary file
    struct stat old_ = {};
    ExpectedFile expected_;
    bool hasExpected_ = false;
    int pendingSlot_ = -1;  // this writer's entry in the list RemovePendingTemporaryFiles reads
    BackgroundCloser* oldFileCloser_ = nullptr;  // a batch's: closes the replaced file
};

// Replacements made durable together, which is far cheaper than one at a time: instead of a
// flush of each temporary file and of its folder, the file system is flushed once (syncfs) for
// all the prepared temporary files, then each is exchanged with its target, then each distinct
// folder is flushed once. Where syncfs is missing or fails, each temporary file is flushed on its
// own, so that a file that cannot be made durable fails alone. The order keeps the writer's
// promise: nothing is exchanged before its new text is on disk, so after a crash each target
// holds its old text or its new one. The temporary files wait unnamed where the file system
// allows, or under names a signal handler removes (RemovePendingTemporaryFiles), as with one
// writer. A batch holds three descriptors per waiting writer, and one per folder while it
// commits: its owner bounds the count. Given a BackgroundCloser, the batch hands it the replaced
// files to close, whose last close frees their inodes; the closer must outlive the batch.
class CommitBatch {
  public:
    explicit CommitBatch(BackgroundCloser* oldFileCloser = nullptr)
        : oldFileCloser_(oldFileCloser) {}
    CommitBatch(const CommitBatch&) = delete;
    CommitBatch& operator=(const CommitBatch&) = delete;
    ~CommitBatch();  // abandons writers not yet committed: their targets stay as they were

    // Takes a writer that Prepare has readied; returns its place among the batch's results.
    std::size_t Add(AtomicFileWriter&& writer);
    std::size_t size() const { return writers_.size(); }
    // The bytes of the waiting temporary files.
    std::size_t bytes() const { return bytes_; }
    // Makes every waiting replacement durable and exchanges it, and empties the batch; the
    // result of each writer by its place (an error: its target stays as it was).
    std::vector<WriteError> Commit();

  private:
    std::vector<std::unique_ptr<AtomicFileWriter>> writers_;
    std::size_t bytes_ = 0;
    BackgroundCloser* oldFileCloser_ = nullptr;
};

// Whether syncfs on a kernel of this release ("6.1.0-18-amd64") tells of a failed write-back:
// only from Linux 5.8 on does it; before, it answers 0 whatever was lost, so a batch flushes each
// temporary file on its own there.
bool SyncfsReportsWriteErrors(const char* kernelRelease);

// Opens, writes `size` bytes and commits in one call.
WriteError ReplaceFileContents(const std::string& targetPath, const void* data, std::size_t size);

// Unlinks the temporary file of every writer that has not finished yet, and nothing else; from
// then on no writer of this process gives a temporary file a name. A writer in the middle of
// naming one on another thread is waited for. Async-signal-safe: a handler of a deadly signal
// calls it before the process dies, so an interrupted replacement leaves the target as it was
// and no temporary file behind. (The list holds at most 1024 named temporary files at once; a
// writer beyond that is refused with EAGAIN.)
void RemovePendingTemporaryFiles() noexcept;

}  // namespace safe
