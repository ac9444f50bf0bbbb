// The system layer's seam for tests, in the same table style as the writer's (posix/
// FileSystemCalls.h): the POSIX calls behind reading a file, so that a test can change a file
// between its type check and its open, or between its size and its read; and the largest block
// LocalAlloc hands out, so that a test can make one allocation fail. Tests only: the program never
// replaces them.
#pragma once

#include <cstddef>

namespace sys {

struct FileCalls {
    int (*open)(const char* path, int flags);               // behind CreateFileA for reading
    long (*read)(int fd, void* buffer, std::size_t bytes);  // behind ReadFile
};

// The real calls.
const FileCalls& SystemFileCalls();
// Replaces the calls used from now on; pass SystemFileCalls() to restore.
void SetFileCallsForTests(const FileCalls& calls);
// The real calls with one of them replaced.
inline FileCalls WithRead(long (*read)(int fd, void* buffer, std::size_t bytes)) {
    FileCalls calls = SystemFileCalls();
    calls.read = read;
    return calls;
}
inline FileCalls WithOpen(int (*open)(const char* path, int flags)) {
    FileCalls calls = SystemFileCalls();
    calls.open = open;
    return calls;
}
// The largest block LocalAlloc hands out; SIZE_MAX restores.
void SetHeapLimitForTests(std::size_t largestBlock);
// True while a share of the heap block that starts at `at` lives (it is read-only then).
bool BlockIsShared(const void* at);

}  // namespace sys
