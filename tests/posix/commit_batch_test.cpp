// CommitBatch on real files in a temporary folder: replacements made durable together land with
// one flush of the file system and one of each folder instead of two flushes per file (counted
// through the system-call table); a file that fails at any step (its write, its metadata, its
// flush, its exchange, a change meanwhile) fails alone with its own error while the others land;
// and no temporary file is left behind, whether the batch commits or is dropped, named or not; a
// closer handed the replaced files leaves none of them open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "posix/BackgroundCloser.h"
#include "posix/FileSystemCalls.h"
#include "posix/SafeReplace.h"
#include "support/TestFiles.h"
#include "threads/HelperThreads.h"

using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

namespace {

// The calls of the flushes, counted; and one file's calls failed: the one whose new text is
// kVictimText (told by its size), or whose target is named kVictim.
constexpr const char* kVictim = "victim.c";
const std::string kVictimText = "int victim = 1;\n";
const std::string kNewText = "int x;\n";

struct Counts {
    int fsync = 0, syncfs = 0, folders = 0;
};
Counts counts;
const char* failing = "";  // the step that fails for the victim
int failCode = 0;
bool syncfsFails = false;  // the whole file system's flush fails (or is missing)

bool IsVictim(int fd) {
    struct stat status;
    return safe::SystemFileCalls().fstat(fd, &status) == 0 &&
           status.st_size == static_cast<off_t>(kVictimText.size());
}

bool Fails(const char* step) {
    if (std::strcmp(failing, step) != 0)
        return false;
    errno = failCode;
    return true;
}

safe::FileSystemCalls CountingCalls() {
    safe::FileSystemCalls calls = safe::SystemFileCalls();
    calls.write = [](int fd, const void* data, size_t size) -> ssize_t {
        if (size == kVictimText.size() && Fails("write"))
            return -1;
        return safe::SystemFileCalls().write(fd, data, size);
    };
    calls.fchmod = [](int fd, mode_t mode) {
        if (IsVictim(fd) && Fails("fchmod"))
            return -1;
        return safe::SystemFileCalls().fchmod(fd, mode);
    };
    calls.fsync = [](int fd) {
        ++counts.fsync;
        if (IsVictim(fd) && Fails("fsync"))
            return -1;
        return safe::SystemFileCalls().fsync(fd);
    };
    calls.syncfs = [](int fd) {
        ++counts.syncfs;
        if (syncfsFails) {
            errno = ENOSYS;
            return -1;
        }
        return safe::SystemFileCalls().syncfs(fd);
    };
    calls.fsyncFolder = [](int folder) {
        ++counts.folders;
        return safe::SystemFileCalls().fsyncFolder(folder);
    };
    calls.renameat2 = [](int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
        if (std::strcmp(to, kVictim) == 0 && Fails("rename"))
            return -1;
        return safe::SystemFileCalls().renameat2(fromFolder, from, toFolder, to, flags);
    };
    return calls;
}

std::size_t CountNamesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// Files in folders "a" and "b" (and the victim, in "a"), each opened as the program opens them:
// the file read stays open and is lent to the writer, and closed before the batch commits.
class CommitBatchTest : public ::testing::Test {
  protected:
    // Each case afresh: empty folders, nothing counted, nothing failing.
    void Reset() {
        safe::SetFileSystemCalls(safe::SystemFileCalls());
        counts = {};
        failing = "";
        failCode = 0;
        syncfsFails = false;
        std::filesystem::remove_all(folder_ / "a");
        std::filesystem::remove_all(folder_ / "b");
        ASSERT_EQ(::mkdir((folder_ / "a").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder_ / "b").c_str(), 0755), 0);
    }
    void TearDown() override { safe::SetFileSystemCalls(safe::SystemFileCalls()); }

    std::vector<std::string> MakeFiles(int count, bool withVictim) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back((i % 2 ? "b/" : "a/") + std::to_string(i) + ".c");
        if (withVictim)
            names.insert(names.begin() + count / 2, std::string("a/") + kVictim);
        for (const auto& name : names) {
            WriteFile(folder_ / name, "int\tx;\n");
            ::chmod((folder_ / name).c_str(), 0640);
        }
        return names;
    }

    // Opens, writes and prepares each file, adds those that got so far to `batch`; the error of
    // each file that failed before, by name.
    std::vector<safe::WriteError> Prepare(const std::vector<std::string>& names,
                                          safe::CommitBatch& batch, std::vector<int>& places) {
        std::vector<safe::WriteError> errors(names.size());
        places.assign(names.size(), -1);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string path = folder_ / names[i];
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_GE(fd, 0);
            struct stat status;
            EXPECT_EQ(::fstat(fd, &status), 0);
            safe::ExpectedFile expected = safe::ExpectedFile::ReadFrom(status);
            expected.descriptor = fd;
            safe::AtomicFileWriter writer;
            const std::string& text = names[i].ends_with(kVictim) ? kVictimText : kNewText;
            errors[i] = writer.Open(path, &expected);
            if (!errors[i])
                errors[i] = writer.Write(text.data(), text.size());
            if (!errors[i])
                errors[i] = writer.Prepare();
            ::close(fd);  // the batch must not need the caller's descriptor any more
            if (!errors[i])
                places[i] = static_cast<int>(batch.Add(std::move(writer)));
        }
        return errors;
    }

    // No name in either folder but the targets'.
    void ExpectNoTemporaryFiles(const std::vector<std::string>& names) {
        std::size_t inA = 0;
        for (const auto& name : names)
            inA += name.starts_with("a/");
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(CountNamesIn(folder_ / "a"), inA);
        EXPECT_EQ(CountNamesIn(folder_ / "b"), names.size() - inA);
    }

    TempFolder folder_;
};

TEST_F(CommitBatchTest, AHundredFilesLandWithAFewFlushes) {
    const struct {
        const char* name;
        bool syncfsFails;
        int fsyncs, syncfs;
    } cases[] = {
        // One flush of the file system for all the files, one of each of the two folders.
        {"syncfs", false, 0, 1},
        // Without it, each temporary file is flushed, yet each folder still only once.
        {"syncfs missing", true, 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        syncfsFails = c.syncfsFails;
        safe::SetFileSystemCalls(CountingCalls());
        const std::vector<std::string> names = MakeFiles(100, false);
        safe::CommitBatch batch;
        std::vector<int> places;
        for (const auto& error : Prepare(names, batch, places))
            EXPECT_FALSE(error) << error.reason;
        EXPECT_EQ(batch.size(), 100u);
        EXPECT_EQ(batch.bytes(), 100 * kNewText.size());
        const std::vector<safe::WriteError> results = batch.Commit();
        ASSERT_EQ(results.size(), 100u);
        for (const auto& result : results)
            EXPECT_FALSE(result) << result.reason;
        EXPECT_EQ(batch.size(), 0u);
        EXPECT_EQ(counts.fsync, c.fsyncs);
        EXPECT_EQ(counts.syncfs, c.syncfs);
        EXPECT_EQ(counts.folders, 2);  // one at a time: a hundred, and a hundred fsyncs
        for (const auto& name : names) {
            EXPECT_EQ(ReadFile(folder_ / name), kNewText) << name;
            struct stat status;
            ASSERT_EQ(::stat((folder_ / name).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0640u) << name;
        }
        ExpectNoTemporaryFiles(names);
    }
}

TEST_F(CommitBatchTest, AFileThatFailsAtAnyStepFailsAloneAndTheOthersLand) {
    const struct {
        const char* step;
        int code;
        bool syncfsFails;
        bool changeMeanwhile;  // the victim is written to by someone else before the commit
        std::string reason;    // empty: strerror(code)
    } cases[] = {
        {"write", ENOSPC, false, false, ""},
        {"fchmod", EPERM, false, false, ""},
        {"fsync", EIO, true, false, ""},
        {"rename", EXDEV, false, false, ""},
        {"", safe::kChangedMeanwhile, false, true, "changed while being converted; not replaced"},
    };
    for (const bool unnamed : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.step) + (unnamed ? "" : ", named temporary files"));
            Reset();
            failing = c.step;
            failCode = c.code;
            syncfsFails = c.syncfsFails;
            safe::SetFileSystemCalls(unnamed ? CountingCalls() : [] {
                safe::FileSystemCalls calls = CountingCalls();
                calls.openat = safe::WithoutUnnamedFiles().openat;
                return calls;
            }());
            const std::vector<std::string> names = MakeFiles(6, true);
            safe::CommitBatch batch;
            std::vector<int> places;
            std::vector<safe::WriteError> errors = Prepare(names, batch, places);
            if (c.changeMeanwhile)
                WriteFile(folder_ / (std::string("a/") + kVictim), "int\tx; /* edited */\n");
            const std::vector<safe::WriteError> results = batch.Commit();
            for (std::size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(names[i]);
                const safe::WriteError& error = places[i] < 0 ? errors[i] : results[places[i]];
                if (names[i].ends_with(kVictim)) {
                    EXPECT_EQ(error.code, c.code);
                    EXPECT_EQ(error.reason, c.reason.empty() ? std::strerror(c.code) : c.reason);
                    EXPECT_EQ(ReadFile(folder_ / names[i]),
                              c.changeMeanwhile ? "int\tx; /* edited */\n" : "int\tx;\n");
                } else {
                    EXPECT_FALSE(error) << error.reason;
                    EXPECT_EQ(ReadFile(folder_ / names[i]), kNewText);
                }
            }
            ExpectNoTemporaryFiles(names);
        }
    }
}

TEST_F(CommitBatchTest, ADroppedBatchLeavesTheOldTextsAndNoTemporaryFile) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named temporary files");
        Reset();
        safe::SetFileSystemCalls(unnamed ? safe::SystemFileCalls() : safe::WithoutUnnamedFiles());
        const std::vector<std::string> names = MakeFiles(10, false);
        {
            safe::CommitBatch batch;
            std::vector<int> places;
            Prepare(names, batch, places);
            EXPECT_EQ(batch.size(), 10u);
            if (!unnamed) {
                // Named while they wait: each one beside its target.
                EXPECT_EQ(CountNamesIn(folder_ / "a"), 2 * 5u);
            }
        }
        for (const auto& name : names)
            EXPECT_EQ(ReadFile(folder_ / name), "int\tx;\n") << name;
        ExpectNoTemporaryFiles(names);
    }
}

// The descriptors this process holds.
std::size_t OpenDescriptors() {
    return CountNamesIn("/proc/self/fd");
}

// Handed to a closer, the replaced files are all closed once it is gone, those of a file that
// failed included, and every other file lands as without one; also when no closing thread could
// start, or only one may wait at a time.
TEST_F(CommitBatchTest, ReplacedFilesHandedToACloserAreAllClosedWhenItEnds) {
    const struct {
        const char* name;
        unsigned threads;
        std::size_t mostWaiting;
        std::size_t threadStarts;  // how many threads the system gives
    } cases[] = {
        {"four threads", 4, 64, 4},
        {"one waiting at a time", 2, 1, 2},
        {"no thread to be had", 4, 64, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        failing = "rename";
        failCode = EXDEV;
        safe::SetFileSystemCalls(CountingCalls());
        const std::vector<std::string> names = MakeFiles(40, true);
        const std::size_t before = OpenDescriptors();
        std::vector<safe::WriteError> results;
        std::vector<int> places;
        {
            std::optional<helperthreads::LimitStarts> limit;
            limit.emplace(c.threadStarts);
            safe::BackgroundCloser closer(c.threads, c.mostWaiting);
            limit.reset();
            safe::CommitBatch batch(&closer);
            for (const auto& error : Prepare(names, batch, places))
                EXPECT_FALSE(error) << error.reason;
            results = batch.Commit();
        }
        EXPECT_EQ(OpenDescriptors(), before);
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            ASSERT_GE(places[i], 0);
            const bool victim = names[i].ends_with(kVictim);
            EXPECT_EQ(results[places[i]].code, victim ? EXDEV : 0);
            EXPECT_EQ(ReadFile(folder_ / names[i]), victim ? "int\tx;\n" : kNewText);
        }
        ExpectNoTemporaryFiles(names);
    }
}

// syncfs tells of a failed write-back only from Linux 5.8 on; before, a batch must not trust it.
TEST(SyncfsReportsWriteErrors, OnlyFromLinux58On) {
    const struct {
        const char* release;
        bool reports;
    } cases[] = {
        {"6.1.0-18-amd64", true},
        {"5.8.0", true},
        {"5.10.0-28-cloud-amd64", true},
        {"5.7.19", false},
        {"4.19.0-26-amd64", false},
        {"3.10.0", false},
        {"", false},
        {"junk", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release == nullptr ? "null" : c.release);
        EXPECT_EQ(safe::SyncfsReportsWriteErrors(c.release), c.reports);
    }
}

}  // namespace
