// File and heap calls on POSIX.
#pragma once

#include <memory>

#include "platform/SystemTypes.h"

namespace sys {

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
inline constexpr int MAX_PATH = 260;
inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;  // a directory, a block device, a socket
inline constexpr DWORD FILE_TYPE_DISK = 1;     // a regular file, and nothing else
inline constexpr DWORD FILE_TYPE_CHAR = 2;     // a character device
inline constexpr DWORD FILE_TYPE_PIPE = 3;     // a FIFO

struct FILETIME {
    DWORD dwLowDateTime, dwHighDateTime;
};
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow;
    DWORD dwReserved0, dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Opening never blocks and never follows into anything but what the path names. GENERIC_READ
// with OPEN_EXISTING opens a regular file (through symlinks) and nothing else: the type is
// checked before the open, so a FIFO or a device is never opened (EISDIR for a folder, ENOTSUP
// for anything else, ESTALE when the name changed to another file between check and open).
// GENERIC_WRITE with CREATE_ALWAYS starts an atomic replacement: the bytes written go to a
// temporary file beside the target (through symlinks), which CloseHandle renames over the target
// only when every write succeeded; an existing target that is not a regular file is refused.
// Until then the target stays exactly as it was.
HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, void* security, DWORD creation,
                   DWORD flags, HANDLE templateFile);
DWORD GetFileType(HANDLE file);

// Which file an open handle reads (its device and inode), so that a later save can insist on
// replacing that same file and no other; and how it stood then (size, modification and change
// times), so that a later save can tell that it was changed since.
struct FILE_IDENTITY {
    std::uint64_t device = 0, inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;
    bool known = false;
};
BOOL GetFileIdentity(HANDLE file, FILE_IDENTITY* identity);
// The same for the file a path names now, through symlinks; FALSE when there is none.
BOOL GetFileIdentityByNameA(const char* path, FILE_IDENTITY* identity);
// Whether `now` is the file `then` was, with the same size and times: nothing wrote to it since.
bool SameFileUnchanged(const FILE_IDENTITY& then, const FILE_IDENTITY& now);
// CREATE_ALWAYS for GENERIC_WRITE that replaces an existing `path` only while it is still the file
// `expected` names (a name swapped for a link or another file fails, changing nothing); a missing
// `path` is created as CreateFileA would.
HANDLE CreateFileReplacingA(const char* path, const FILE_IDENTITY& expected);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);  // INVALID_FILE_SIZE and a last error on failure
// Reads until `bytesToRead` bytes or the end of the file; FALSE on a read error.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
// Writes all bytes; FALSE on failure, after which closing the handle leaves the target as it was.
BOOL WriteFile(HANDLE file, const void* data, DWORD bytesToWrite, DWORD* bytesWritten,
               void* overlapped);
// For a replacement: FALSE when the finished file could not be put in place (the target is then
// as it was). Also closes what FindFirstFileA returned.
BOOL CloseHandle(HANDLE handle);
HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE search);
DWORD GetLastError();  // the errno of the last failed call of this header

// `name` joined to the current folder unless it starts with '/'; nothing is resolved. Returns the
// length copied (without the terminator), or the size needed (with it) when `buffer` is null or
// too small, or 0 for an empty name. `filePart`, when given, points at the last part's start.
DWORD GetFullPathNameA(const char* name, DWORD bufferSize, char* buffer, char** filePart);

int lstrlenA(const char* text);  // 0 for null
char* lstrcpyA(char* target, const char* source);

HLOCAL LocalAlloc(UINT flags, std::size_t bytes);  // null when the memory cannot be had
HLOCAL LocalFree(HLOCAL block);                    // null on success; null input is ignored

// The calls behind the file and heap functions can be replaced by tests: platform/TestSeams.h.

// The heap block that starts at `at`, shared for reading (the program's loans of its source and
// output buffers to the text boxes hold one): read-only while any share of it lives, so that a
// write to it is a fault, and given back only when LocalFree and every share have let it go.
// Null for anything else (a small block, or not the start of a block), which stays writable.
// `size`, when given, receives the block's size.
std::shared_ptr<const char> ShareBlock(const void* at, std::size_t* size = nullptr);

}  // namespace sys
