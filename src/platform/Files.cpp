// The file calls on POSIX. Reading opens regular files only, their type checked before the open;
// writing with CREATE_ALWAYS is an atomic replacement (safe::AtomicFileWriter), so a failure at
// any step leaves the old file as it was. The existence test of a save is an lstat of the exact
// name. What a failure means to a person is left to the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>

#include "platform/FileApi.h"
#include "platform/TestSeams.h"
#include "platform/internal/HeapBlocks.h"
#include "posix/LargeBlocks.h"
#include "posix/SafeReplace.h"
#include "threads/HelperThreads.h"

namespace sys {

namespace {

enum class HandleKind { Reading, Replacing, Search };

struct FileObject {
    HandleKind kind;
    int fd = -1;                    // Reading
    safe::AtomicFileWriter writer;  // Replacing
    bool writeFailed = false;       // Replacing: closing then abandons the new file
    explicit FileObject(HandleKind k) : kind(k) {}
};

thread_local DWORD lastError = 0;

// Reads from this size on prepare the far half of their buffer on a second thread.
constexpr DWORD kTwoThreadRead = 8u << 20;

long SystemRead(int fd, void* buffer, std::size_t bytes) {
    return ::read(fd, buffer, bytes);
}

int SystemOpen(const char* path, int flags) {
    return ::open(path, flags);
}
constexpr FileCalls kSystemCalls = {SystemOpen, SystemRead};
FileCalls calls = kSystemCalls;

HANDLE Failed(int code) {
    lastError = static_cast<DWORD>(code);
    return INVALID_HANDLE_VALUE;
}

FileObject* ObjectOf(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<FileObject*>(handle);
}

// Only a regular file is opened: a FIFO's waiting writer would be released and a device would act
// on the open itself, so the type is checked by name first, and the file opened is then
// confirmed to be the one checked (a name swapped in between fails rather than loads).
HANDLE OpenForReading(const char* path) {
    struct stat named;
    if (::stat(path, &named) != 0)
        return Failed(errno);
    if (!S_ISREG(named.st_mode))
        return Failed(S_ISDIR(named.st_mode) ? EISDIR : ENOTSUP);
    // O_NONBLOCK: should the name turn into a FIFO after all, its open must not stall the window.
    const int fd = calls.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Failed(errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        return Failed(ESTALE);
    }
    auto* file = new (std::nothrow) FileObject(HandleKind::Reading);
    if (file == nullptr) {
        ::close(fd);
        return Failed(ENOMEM);
    }
    file->fd = fd;
    return file;
}

HANDLE OpenForReplacing(const char* path, const safe::ExpectedFile* expected = nullptr) {
    auto* file = new (std::nothrow) FileObject(HandleKind::Replacing);
    if (file == nullptr)
        return Failed(ENOMEM);
    if (const safe::WriteError error = file->writer.Open(path, expected)) {
        delete file;
        return Failed(error.code);
    }
    return file;
}

FILE_IDENTITY IdentityOf(const struct stat& status) {
    FILE_IDENTITY identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    identity.changedSeconds = status.st_ctim.tv_sec;
    identity.changedNanoseconds = status.st_ctim.tv_nsec;
    identity.known = true;
    return identity;
}

// 100-nanosecond steps since 1601-01-01, the unit of FILETIME.
FILETIME FileTimeOf(const struct timespec& time) {
    constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.tv_sec) + kSecondsFrom1601To1970) * 10000000ull +
        static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD, void*, DWORD creation, DWORD, HANDLE) {
    if (path == nullptr || *path == '\0')
        return Failed(ENOENT);
    if (access == GENERIC_READ && creation == OPEN_EXISTING)
        return OpenForReading(path);
    if (access == GENERIC_WRITE && creation == CREATE_ALWAYS)
        return OpenForReplacing(path);
    return Failed(EINVAL);  // no other way of opening is offered
}

HANDLE CreateFileReplacingA(const char* path, const FILE_IDENTITY& expected) {
    if (path == nullptr || *path == '\0')
        return Failed(ENOENT);
    if (!expected.known)
        return OpenForReplacing(path);
    safe::ExpectedFile file;
    file.device = static_cast<dev_t>(expected.device);
    file.inode = static_cast<ino_t>(expected.inode);
    return OpenForReplacing(path, &file);
}

BOOL GetFileIdentity(HANDLE handle, FILE_IDENTITY* identity) {
    FileObject* file = ObjectOf(handle);
    struct stat status;
    if (file == nullptr || file->kind != HandleKind::Reading || identity == nullptr) {
        lastError = EBADF;
        return FALSE;
    }
    if (::fstat(file->fd, &status) != 0) {
        lastError = static_cast<DWORD>(errno);
        return FALSE;
    }
    *identity = IdentityOf(status);
    return TRUE;
}

BOOL GetFileIdentityByNameA(const char* path, FILE_IDENTITY* identity) {
    struct stat status;
    if (path == nullptr || identity == nullptr) {
        lastError = EINVAL;
        return FALSE;
    }
    if (::stat(path, &status) != 0) {
        lastError = static_cast<DWORD>(errno);
        return FALSE;
    }
    *identity = IdentityOf(status);
    return TRUE;
}

bool SameFileUnchanged(const FILE_IDENTITY& then, const FILE_IDENTITY& now) {
    return then.known && now.known && then.device == now.device && then.inode == now.inode &&
           then.size == now.size && then.modifiedSeconds == now.modifiedSeconds &&
           then.modifiedNanoseconds == now.modifiedNanoseconds &&
           then.changedSeconds == now.changedSeconds &&
           then.changedNanoseconds == now.changedNanoseconds;
}

DWORD GetFileType(HANDLE handle) {
    FileObject* file = ObjectOf(handle);
    if (file == nullptr || file->kind != HandleKind::Reading)
        return FILE_TYPE_UNKNOWN;
    struct stat status;
    if (::fstat(file->fd, &status) != 0)
        return FILE_TYPE_UNKNOWN;
    if (S_ISREG(status.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(status.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(status.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
    FileObject* file = ObjectOf(handle);
    struct stat status;
    if (file == nullptr || file->kind != HandleKind::Reading) {
        lastError = EBADF;
        return INVALID_FILE_SIZE;
    }
    if (::fstat(file->fd, &status) != 0) {
        lastError = static_cast<DWORD>(errno);
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (sizeHigh != nullptr)
        *sizeHigh = static_cast<DWORD>(size >> 32);
    lastError = 0;  // INVALID_FILE_SIZE can be a real low part
    return static_cast<DWORD>(size);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
    if (bytesRead != nullptr)
        *bytesRead = 0;
    FileObject* file = ObjectOf(handle);
    if (file == nullptr || file->kind != HandleKind::Reading) {
        lastError = EBADF;
        return FALSE;
    }
    // A large read into fresh memory spends most of its time in the system clearing pages: the
    // far half of a heap block read into is made present on a second thread while the near half
    // is read.
    // With no second thread the read clears its pages itself. The helper is joined on return.
    std::jthread helper;
    if (bytesToRead >= kTwoThreadRead && InMappedBlock(buffer, bytesToRead)) {
        char* const farHalf = static_cast<char*>(buffer) + bytesToRead / 2;
        const DWORD farSize = bytesToRead - bytesToRead / 2;
        helper = helperthreads::StartOrNone([=] { largeblocks::Populate(farHalf, farSize); });
    }
    DWORD done = 0;
    while (done < bytesToRead) {
        const long got =
            calls.read(file->fd, static_cast<char*>(buffer) + done, bytesToRead - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            lastError = static_cast<DWORD>(errno);
            if (bytesRead != nullptr)
                *bytesRead = done;
            return FALSE;
        }
        if (got == 0)
            break;  // the end of the file
        done += static_cast<DWORD>(got);
    }
    if (bytesRead != nullptr)
        *bytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* data, DWORD bytesToWrite, DWORD* bytesWritten, void*) {
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    FileObject* file = ObjectOf(handle);
    if (file == nullptr || file->kind != HandleKind::Replacing) {
        lastError = EBADF;
        return FALSE;
    }
    if (file->writeFailed) {
        lastError = EIO;
        return FALSE;
    }
    if (const safe::WriteError error = file->writer.Write(data, bytesToWrite)) {
        file->writeFailed = true;
        lastError = static_cast<DWORD>(error.code);
        return FALSE;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = bytesToWrite;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    FileObject* file = ObjectOf(handle);
    if (file == nullptr || file->kind == HandleKind::Search) {
        lastError = EBADF;
        return FALSE;
    }
    BOOL result = TRUE;
    if (file->kind == HandleKind::Reading) {
        ::close(file->fd);
    } else if (file->writeFailed) {
        file->writer.Abandon();
    } else if (const safe::WriteError error = file->writer.Commit()) {
        file->writer.Abandon();
        lastError = static_cast<DWORD>(error.code);
        result = FALSE;
    }
    delete file;
    return result;
}

HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* found) {
    // The exact name: '*' and '?' are ordinary characters here.
    struct stat status;
    if (path == nullptr || ::lstat(path, &status) != 0)
        return Failed(path ? errno : ENOENT);
    auto* search = new (std::nothrow) FileObject(HandleKind::Search);
    if (search == nullptr)
        return Failed(ENOMEM);
    if (found != nullptr) {
        *found = WIN32_FIND_DATAA{};
        found->dwFileAttributes =
            S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        found->ftCreationTime = FileTimeOf(status.st_ctim);
        found->ftLastAccessTime = FileTimeOf(status.st_atim);
        found->ftLastWriteTime = FileTimeOf(status.st_mtim);
        const auto size = static_cast<std::uint64_t>(status.st_size);
        found->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        found->nFileSizeLow = static_cast<DWORD>(size);
        const char* slash = std::strrchr(path, '/');
        const char* name = slash != nullptr ? slash + 1 : path;
        std::strncpy(found->cFileName, name, sizeof found->cFileName - 1);
    }
    return search;
}

BOOL FindClose(HANDLE handle) {
    FileObject* search = ObjectOf(handle);
    if (search == nullptr || search->kind != HandleKind::Search) {
        lastError = EBADF;
        return FALSE;
    }
    delete search;
    return TRUE;
}

DWORD GetLastError() {
    return lastError;
}

int lstrlenA(const char* text) {
    return text == nullptr ? 0 : static_cast<int>(std::strlen(text));
}

char* lstrcpyA(char* target, const char* source) {
    if (target == nullptr || source == nullptr)
        return nullptr;
    return std::strcpy(target, source);
}

const FileCalls& SystemFileCalls() {
    return kSystemCalls;
}

void SetFileCallsForTests(const FileCalls& replacement) {
    calls = replacement;
}

}  // namespace sys
