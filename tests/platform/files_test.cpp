// The file and heap calls on real files in a temporary folder: what opens for reading and how it
// reports its type and size, whole and failing reads, atomic replacement with its failures made
// through the replacement's system-call seam, the exact-name existence test, and the heap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/FileApi.h"
#include "platform/TestSeams.h"
#include "platform/internal/HeapBlocks.h"
#include "posix/FileSystemCalls.h"
#include "posix/SafeReplace.h"

namespace fs = std::filesystem;
using namespace sys;

namespace {

class FilesTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vyn-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        SetFileCallsForTests(SystemFileCalls());
        SetHeapLimitForTests(SIZE_MAX);
        fs::remove_all(folder_);
    }
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
    std::string Make(const std::string& name, const std::string& bytes) const {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    int EntryCount() const {
        return static_cast<int>(std::distance(fs::directory_iterator(folder_), {}));
    }

    static HANDLE OpenRead(const std::string& path) {
        return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    static HANDLE OpenReplace(const std::string& path) {
        return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Replaces the file's content in one write; the results of each step.
    struct Steps {
        bool created = false, written = false, closed = false;
    };
    static Steps Replace(const std::string& path, const std::string& bytes) {
        Steps steps;
        const HANDLE file = OpenReplace(path);
        steps.created = file != INVALID_HANDLE_VALUE;
        if (!steps.created)
            return steps;
        DWORD count = 0;
        steps.written =
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) &&
            count == bytes.size();
        steps.closed = CloseHandle(file) != 0;
        return steps;
    }

    std::string folder_;
};

TEST_F(FilesTest, RegularFileOpensAndReadsWholeWithItsSize) {
    const std::string path = Make("a.asm", "mov\tax, 1\r\n");
    const HANDLE file = OpenRead(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 11u);
    EXPECT_EQ(high, 0u);
    char buffer[32] = {};
    DWORD read = 0;
    // Asking for more than the file holds stops at its end.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 11u);
    EXPECT_STREQ(buffer, "mov\tax, 1\r\n");
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FilesTest, SizeAbove4GiBReportsItsHighPart) {
    const std::string path = Make("big", "");
    ASSERT_EQ(::truncate(path.c_str(), (5ll << 30) + 7), 0);  // sparse: no disk used
    const HANDLE file = OpenRead(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file, &high), (1u << 30) + 7);
    EXPECT_EQ(high, 1u);
    CloseHandle(file);
}

// What opens for reading, and the type it reports; nothing here may block. Only regular files
// open, through symlinks too; a FIFO or a device is refused before it is opened.
TEST_F(FilesTest, OpeningForReadingTellsRegularFilesFromEverythingElse) {
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
    fs::create_directory(PathOf("folder"));
    Make("plain", "text");
    fs::create_symlink("plain", PathOf("link"));
    fs::create_symlink("fifo", PathOf("link-to-fifo"));
    struct Case {
        std::string path;
        bool opens;
        DWORD type;
        DWORD error;
    } cases[] = {
        {PathOf("plain"), true, FILE_TYPE_DISK, 0},
        {PathOf("link"), true, FILE_TYPE_DISK, 0},
        {PathOf("fifo"), false, 0, ENOTSUP},
        {PathOf("link-to-fifo"), false, 0, ENOTSUP},
        {"/dev/zero", false, 0, ENOTSUP},
        {"/dev/null", false, 0, ENOTSUP},
        {PathOf("folder"), false, 0, EISDIR},
        {PathOf("missing"), false, 0, ENOENT},
        {"", false, 0, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HANDLE file = OpenRead(c.path);
        ASSERT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        if (c.opens) {
            EXPECT_EQ(GetFileType(file), c.type);
            EXPECT_TRUE(CloseHandle(file));
        } else {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

// A name checked as a regular file that names something else by the time it is opened (through
// the open seam, which acts just before the real open): the file opened is not the file checked,
// and nothing is read from it.
std::string swappedName, swappedIn;
int SwapThenOpen(const char* path, int flags) {
    ::rename(swappedIn.c_str(), swappedName.c_str());
    return ::open(path, flags);
}

TEST_F(FilesTest, NameThatChangesBetweenCheckAndOpenIsRefused) {
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    Make("other", "other text");
    for (const std::string in : {"fifo", "other"}) {
        SCOPED_TRACE(in);
        swappedName = Make("checked-then-" + in, "checked");
        swappedIn = PathOf(in);
        SetFileCallsForTests(WithOpen(SwapThenOpen));
        const HANDLE file = OpenRead(swappedName);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ESTALE));
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    // Without the swap the same name opens.
    Make("b.asm", "checked");
    const HANDLE file = OpenRead(PathOf("b.asm"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

TEST_F(FilesTest, ReadErrorIsReportedWithWhatWasRead) {
    const std::string path = Make("a.txt", "0123456789");
    SetFileCallsForTests(WithRead([](int, void*, std::size_t) -> long {
        errno = EIO;
        return -1;
    }));
    const HANDLE file = OpenRead(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD read = 99;
    EXPECT_FALSE(ReadFile(file, buffer, 10, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
    CloseHandle(file);
}

TEST_F(FilesTest, ReplacementKeepsModeBitsAndLeavesNoTemporaryFile) {
    const std::string path = Make("a.asm", "old text");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const Steps steps = Replace(path, "new");
    EXPECT_TRUE(steps.created && steps.written && steps.closed);
    EXPECT_EQ(Contents(path), "new");
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 1);
}

TEST_F(FilesTest, TargetStaysAsItWasUntilTheHandleCloses) {
    const std::string path = Make("a.asm", "old text");
    const HANDLE file = OpenReplace(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "new", 3, &count, nullptr));
    EXPECT_EQ(Contents(path), "old text");
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_EQ(Contents(path), "new");
}

TEST_F(FilesTest, ReplacingThroughASymlinkReplacesItsTargetAndKeepsTheLink) {
    const std::string target = Make("real.asm", "old");
    fs::create_symlink("real.asm", PathOf("link.asm"));
    EXPECT_TRUE(Replace(PathOf("link.asm"), "new").closed);
    EXPECT_TRUE(fs::is_symlink(PathOf("link.asm")));
    EXPECT_EQ(Contents(target), "new");
}

TEST_F(FilesTest, NewFileIsCreatedEvenEmpty) {
    const Steps steps = Replace(PathOf("new.asm"), "");
    EXPECT_TRUE(steps.created && steps.written && steps.closed);
    ASSERT_TRUE(fs::exists(PathOf("new.asm")));
    EXPECT_EQ(fs::file_size(PathOf("new.asm")), 0u);
}

// Each step of a replacement made to fail: the old file stays byte for byte, no temporary file
// is left, and the step that failed says so.
TEST_F(FilesTest, FailedReplacementLeavesTheOldFile) {
    struct Case {
        const char* step;
        void (*breakIt)(safe::FileSystemCalls&);
        bool created, written, closed;
    } cases[] = {
        {"create",
         [](safe::FileSystemCalls& c) {
             c.openat = [](int, const char*, int, mode_t) {
                 errno = EACCES;
                 return -1;
             };
         },
         false, false, false},
        {"write",
         [](safe::FileSystemCalls& c) {
             c.write = [](int, const void*, size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         true, false, true},
        {"rename",
         [](safe::FileSystemCalls& c) {
             c.renameat2 = [](int, const char*, int, const char*, unsigned) {
                 errno = EXDEV;
                 return -1;
             };
         },
         true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string path = Make("a.asm", "old text\r\n");
        safe::FileSystemCalls calls = safe::SystemFileCalls();
        c.breakIt(calls);
        safe::SetFileSystemCalls(calls);
        const Steps steps = Replace(path, "new text");
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        EXPECT_EQ(steps.created, c.created);
        EXPECT_EQ(steps.written, c.written);
        // After a failed write, closing only abandons the new file; that works.
        EXPECT_EQ(steps.closed, c.closed);
        EXPECT_EQ(Contents(path), "old text\r\n");
        EXPECT_EQ(EntryCount(), 1);
    }
}

TEST_F(FilesTest, TargetsThatAreNotRegularFilesAreNotReplaced) {
    fs::create_directory(PathOf("folder"));
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    for (const std::string name : {"folder", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Replace(PathOf(name), "text").created);
    }
    EXPECT_TRUE(fs::is_directory(PathOf("folder")));
    EXPECT_TRUE(fs::is_fifo(PathOf("fifo")));
    EXPECT_EQ(EntryCount(), 2);
}

TEST_F(FilesTest, ExistenceTestTakesTheExactName) {
    Make("a*b?.asm", "12345");
    Make("axb.asm", "");
    fs::create_symlink("gone", PathOf("dangling"));
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(PathOf("a*b?.asm").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "a*b?.asm");
    EXPECT_EQ(found.nFileSizeLow, 5u);
    EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(FindClose(search));

    // Wildcards are not expanded: "a*b.asm" does not find "axb.asm".
    EXPECT_EQ(FindFirstFileA(PathOf("a*b.asm").c_str(), &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA(PathOf("missing").c_str(), &found), INVALID_HANDLE_VALUE);
    // An entry is an entry, even a link that leads nowhere.
    const HANDLE link = FindFirstFileA(PathOf("dangling").c_str(), &found);
    EXPECT_NE(link, INVALID_HANDLE_VALUE);
    FindClose(link);
    const HANDLE folder = FindFirstFileA(folder_.c_str(), &found);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(folder);
}

TEST(TextCalls, LengthAndCopy) {
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA("ab\0cd"), 2);
    char target[8] = "xxxxxxx";
    EXPECT_EQ(lstrcpyA(target, "abc"), target);
    EXPECT_EQ(std::memcmp(target, "abc\0xxx", 8), 0);
}

TEST(Heap, BlocksAreZeroFilledAndALimitMakesThemFail) {
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 4096));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);

    SetHeapLimitForTests(100);
    EXPECT_EQ(LocalAlloc(LPTR, 101), nullptr);
    void* fits = LocalAlloc(LPTR, 100);
    EXPECT_NE(fits, nullptr);
    LocalFree(fits);
    SetHeapLimitForTests(SIZE_MAX);
    // Memory that cannot be had answers null instead of throwing.
    EXPECT_EQ(LocalAlloc(LPTR, SIZE_MAX / 2 + 1), nullptr);
}

// A large block shared for reading is read-only while shared (a write is a fault), outlives
// LocalFree while shared, and is writable again when only its owner holds it.
TEST(Heap, ASharedLargeBlockIsReadOnlyAndOutlivesLocalFree) {
    const std::size_t size = 4u << 20;
    auto* block = static_cast<char*>(LocalAlloc(LPTR, size));
    ASSERT_NE(block, nullptr);
    std::shared_ptr<const char> share = ShareBlock(block);
    if (share == nullptr)
        GTEST_SKIP() << "large blocks are not mapped in this build";
    EXPECT_EQ(share.get(), block);
    EXPECT_EQ(ShareBlock(block + 1), nullptr) << "the inside of a block was shared";
    void* small = LocalAlloc(LPTR, 16);
    EXPECT_EQ(ShareBlock(small), nullptr) << "a small block was shared";
    LocalFree(small);
    EXPECT_DEATH(block[size / 2] = 'x', "") << "a shared block is writable";

    share.reset();
    block[size / 2] = 'x';  // its owner alone holds it again
    share = ShareBlock(block);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(share.get()[size / 2], 'x') << "freed while shared";
    EXPECT_EQ(ShareBlock(block), nullptr) << "a freed block was shared anew";
    share.reset();
}

// The reads that make their buffer present ahead of the copy do so only inside the heap's own
// mapped blocks; the size of a shared block is told with its share.
TEST(Heap, KnowsWhatLiesInsideItsMappedBlocks) {
    const std::size_t size = 4u << 20;
    auto* block = static_cast<char*>(LocalAlloc(LPTR, size));
    ASSERT_NE(block, nullptr);
    std::size_t shared = 0;
    if (ShareBlock(block, &shared) == nullptr)
        GTEST_SKIP() << "large blocks are not mapped in this build";
    EXPECT_EQ(shared, size);
    char small[64];
    const struct {
        const char* what;
        const void* at;
        std::size_t size;
        bool inside;
    } cases[] = {
        {"the whole block", block, size, true},
        {"its far half", block + size / 2, size - size / 2, true},
        {"its last byte", block + size - 1, 1, true},
        {"past its end", block + size / 2, size / 2 + 1, false},
        {"memory of the stack", small, sizeof small, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InMappedBlock(c.at, c.size), c.inside) << c.what;
    LocalFree(block);
    EXPECT_FALSE(InMappedBlock(block, 1)) << "a freed block";
}

}  // namespace
