// The real vyn-convert binary under faults: a writer that dies mid-stream, a reader gone before
// anything was written, interruptions of --in-place between and inside files, one enormous line
// (memory measured, not time), FIFOs and devices given as files, and files that change while the
// batch runs, names swapped for links, read-only, gone, unchanged, repeated and hard-linked files,
// a closed standard error, a process limit and signals during two jobs. Each test shows that no
// file is lost or half-written and that the others still convert. What the batch already shows
// elsewhere (a broken pipe while writing, SIGTERM during
// --in-place, missing files and folders, a failing write) is not repeated.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cli/FileConversion.h"
#include "cli/RunConvert.h"
#include "posix/FileSystemCalls.h"
#include "posix/SafeReplace.h"
#include "support/CliTestSupport.h"

using namespace cli;

using engine::ConversionOptions;
using namespace clitest;
namespace fs = std::filesystem;

namespace {

// A child that runs as `user` (and its own group), with at most `processLimit` processes.
clitest::ProcessSetup AsUser(uid_t user, long processLimit = -1) {
    clitest::ProcessSetup setup;
    setup.user = user;
    setup.processLimit = processLimit;
    return setup;
}

const std::string kProgram = VYN_CONVERT_PATH;

// How a child ended.
struct Ended {
    int exitCode = -1;
    int termSignal = 0;
};

// The peak memory of a running process's own image, 0 once it is gone. (The peak that waiting
// reports would count the memory of this test process too, which a forked child starts with.)
long PeakKilobytesOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

class ConvertFaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Writing to a pipe whose reader is gone must fail here, not end the test process.
        ::signal(SIGPIPE, SIG_IGN);
    }

    // Starts vyn-convert in the test's folder with the given standard input, output and error
    // (-1: /dev/null). The descriptors stay open here; the caller closes its own ends.
    pid_t Start(const std::vector<std::string>& arguments, int in = -1, int out = -1,
                int err = -1) {
        std::vector<std::string> words = {kProgram};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(in >= 0 ? in : null, 0);
            ::dup2(out >= 0 ? out : null, 1);
            ::dup2(err >= 0 ? err : null, 2);
            ::signal(SIGPIPE, SIG_DFL);
            if (::chdir(folder_.path().c_str()) != 0)
                _exit(126);
            ::execv(kProgram.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    static Ended Wait(pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        Ended ended;
        if (WIFEXITED(status))
            ended.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            ended.termSignal = WTERMSIG(status);
        return ended;
    }

    // A child process that runs `body` and then dies at once, as a killed writer would.
    static pid_t Writer(const std::function<void()>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            body();
            ::raise(SIGKILL);
        }
        return pid;
    }

    static void WriteAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written <= 0)
                return;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    ProcessResult Run(const std::vector<std::string>& arguments, ProcessSetup setup = {}) {
        setup.workingFolder = folder_.path();
        return RunProcess(kProgram, arguments, setup);
    }

    TempFolder folder_;
};

// The program that feeds standard input dies after part of its text, wherever the cut falls:
// what arrived is converted exactly as a whole text of that length, and the program ends well.
TEST_F(ConvertFaultsTest, StandardInputWhoseWriterDiesMidStream) {
    const std::string text = SampleText(40000, 3) + "x        \t  \r\ny";
    const std::string large = SampleText(20u << 20, 4);  // past the amount held before writing
    const struct {
        const char* what;
        const std::string& source;
        std::size_t cut;
        std::vector<std::string> arguments;
        ConversionOptions options;
    } cases[] = {
        {"inside a run of spaces", text, text.size() - 8, {"--to-tabs", "-w", "4"}, Compress(4)},
        {"trailing spaces cut",
         text,
         text.size() - 7,
         {"--to-tabs", "--truncate-trailing"},
         Compress(8, true)},
        {"between CR and LF", text, text.size() - 2, {"--strip-excess"}, Expand(8, true)},
        {"streaming, mid-line", large, (17u << 20) + 12345, {"-w", "3"}, Expand(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int in[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        const int out = ::open((folder_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((folder_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t converter = Start(c.arguments, in[0], out, err);
        const pid_t writer = Writer([&] { WriteAll(in[1], c.source.data(), c.cut); });
        ::close(in[0]);
        ::close(in[1]);
        ::close(out);
        ::close(err);
        EXPECT_EQ(Wait(writer).termSignal, SIGKILL);
        const Ended ended = Wait(converter);
        EXPECT_EQ(ended.termSignal, 0);
        EXPECT_EQ(ended.exitCode, 0);
        EXPECT_EQ(ReadFile(folder_ / "err"), "");
        EXPECT_TRUE(ReadFile(folder_ / "out") == Converted(c.source.substr(0, c.cut), c.options))
            << "output differs";
    }
}

// Standard output's reader is gone before anything is written: --in-place, which writes nothing
// there, converts every file whole; --check, whose list cannot be written, changes no file.
TEST_F(ConvertFaultsTest, ReaderGoneBeforeTheStartTouchesNoFileHalfway) {
    const std::string a = SampleText(200000, 5), b = SampleText(3000, 6);
    for (const std::string mode : {"-i", "--check"}) {
        SCOPED_TRACE(mode);
        WriteFile(folder_ / "a.c", a);
        WriteFile(folder_ / "b.c", b);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ::close(out[0]);
        const pid_t converter = Start({"-j", "2", mode, "a.c", "b.c"}, -1, out[1]);
        ::close(out[1]);
        const Ended ended = Wait(converter);
        EXPECT_EQ(ended.termSignal, 0);
        if (mode == "-i") {
            EXPECT_EQ(ended.exitCode, 0);
            EXPECT_TRUE(ReadFile(folder_ / "a.c") == Converted(a, Expand())) << "a.txt differs";
            EXPECT_TRUE(ReadFile(folder_ / "b.c") == Converted(b, Expand())) << "b.c differs";
        } else {
            EXPECT_EQ(ended.exitCode, 2);
            EXPECT_TRUE(ReadFile(folder_ / "a.c") == a) << "a.c changed";
            EXPECT_TRUE(ReadFile(folder_ / "b.c") == b) << "b.c changed";
        }
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.c", "b.c"}));
    }
}

// An interruption (Ctrl+C, a closed terminal) while --in-place works on the second of three
// files, signalled as soon as that file's temporary file gets its name: the first file is wholly
// converted, the others are each as they were or wholly converted, and no temporary file
// remains.
TEST_F(ConvertFaultsTest, InterruptedInPlaceLosesNothing) {
    const std::string first = SampleText(5000, 7), big = SampleText(48u << 20, 8),
                      last = SampleText(5000, 9);
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        WriteFile(folder_ / "a.txt", first);
        WriteFile(folder_ / "b.txt", big);
        WriteFile(folder_ / "c.txt", last);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder_.path().c_str(), IN_CREATE), 0);
        const pid_t converter = Start({"-j", "1", "-i", "a.txt", "b.txt", "c.txt"});
        // Waits for the temporary file of b.txt (named after it, beginning ".b.txt"). Text
        // files: a source file this large would be left alone, its literals too costly to find.
        bool seen = false;
        while (!seen) {
            alignas(inotify_event) char events[4096];
            const ssize_t got = ::read(watch, events, sizeof events);
            ASSERT_GT(got, 0);
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                seen = seen || (event->len > 0 && std::strncmp(event->name, ".b.txt", 6) == 0);
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::kill(converter, signal);
        const Ended ended = Wait(converter);
        ::close(watch);

        EXPECT_TRUE(ReadFile(folder_ / "a.txt") == Converted(first, Expand())) << "a.txt differs";
        const std::string now = ReadFile(folder_ / "b.txt");
        if (ended.termSignal != 0) {
            EXPECT_EQ(ended.termSignal, signal);
            EXPECT_TRUE(now == big || now == Converted(big, Expand())) << "b.txt half converted";
            const std::string third = ReadFile(folder_ / "c.txt");
            EXPECT_TRUE(third == last || third == Converted(last, Expand())) << "c.txt half done";
        } else {
            EXPECT_EQ(ended.exitCode, 0);
            EXPECT_TRUE(now == Converted(big, Expand())) << "finished, yet b.txt not converted";
        }
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
}

// One line of 1 GiB without a newline, streamed through pipes in and out: the output is exact
// and the process's peak memory, read while it runs, stays a small bounded amount, far below the
// line's size.
TEST_F(ConvertFaultsTest, AOneGigabyteLineStreamsInBoundedMemory) {
    constexpr std::size_t kLine = 1u << 30;
    const std::string piece = "ab      ";
    ASSERT_EQ(Converted(piece + piece, Compress()), "ab\tab\t");
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The sanitizer build's allocator holds up to 256 MB of freed blocks back on purpose; with
    // its hold kept small the peak measures the program itself. Other builds ignore the setting.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = inherited != nullptr ? inherited : "";
    ::setenv("ASAN_OPTIONS", (asanOptions + ":quarantine_size_mb=1").c_str(), 1);
    const pid_t converter = Start({"--to-tabs"}, in[0], out[1]);
    if (inherited != nullptr)
        ::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    const pid_t writer = Writer([&] {
        std::string block;
        while (block.size() < (1u << 20))
            block += piece;
        for (std::size_t sent = 0; sent < kLine; sent += block.size())
            WriteAll(in[1], block.data(), block.size());
        ::close(in[1]);
        _exit(0);
    });
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[1]);

    // Reads the output as it comes, checking it against "ab\t" repeated.
    std::string expected;
    while (expected.size() < (1u << 16) + 3)
        expected += "ab\t";
    std::string buffer(1u << 16, '\0');
    std::uint64_t received = 0;
    bool exact = true;
    long peak = 0;
    for (int reads = 0;; ++reads) {
        if (reads % 64 == 0)
            peak = std::max(peak, PeakKilobytesOf(converter));
        const ssize_t got = ::read(out[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        exact = exact && std::memcmp(buffer.data(), expected.data() + received % 3,
                                     static_cast<std::size_t>(got)) == 0;
        received += static_cast<std::uint64_t>(got);
    }
    ::close(out[0]);
    EXPECT_EQ(Wait(writer).exitCode, 0);
    const Ended ended = Wait(converter);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_TRUE(exact) << "output differs";
    EXPECT_EQ(received, kLine / piece.size() * 3);
    RecordProperty("peakKilobytes", static_cast<int>(peak));
    EXPECT_GT(peak, 0) << "never measured";
    EXPECT_LT(peak, 64 * 1024) << "peak memory in KiB";
}

// A FIFO is read as a stream when its text goes to standard output, and refused at once by
// --in-place, writer or not; a device is read like one (/dev/null is empty, /dev/zero a zero
// byte) and never replaced.
TEST_F(ConvertFaultsTest, FifosAndDevicesGivenAsFiles) {
    ASSERT_EQ(::mkfifo((folder_ / "fifo.c").c_str(), 0600), 0);
    const std::string text = SampleText(100000, 10);
    const pid_t writer = Writer([&] {
        const int fd = ::open((folder_ / "fifo.c").c_str(), O_WRONLY);
        WriteAll(fd, text.data(), text.size());
        ::close(fd);
        _exit(0);
    });
    const auto fromFifo = Run({"-w", "4", "fifo.c"});
    EXPECT_EQ(Wait(writer).exitCode, 0);
    EXPECT_EQ(fromFifo.exitCode, 0);
    EXPECT_TRUE(fromFifo.out == Converted(text, Expand(4))) << "output differs";

    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {{"-i", "fifo.c"}, 2, "", "vyn-convert: fifo.c: Not a regular file\n"},
        {{"-i", "/dev/null"}, 2, "", "vyn-convert: /dev/null: Not a regular file\n"},
        {{"-i", "/dev/zero"}, 2, "", "vyn-convert: /dev/zero: Not a regular file\n"},
        {{"/dev/null"}, 0, "", ""},
        {{"--check", "/dev/null"}, 0, "", ""},
        {{"/dev/zero"},
         2,
         "",
         "vyn-convert: /dev/zero: holds a zero byte at offset 0; not converted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto result = Run(c.arguments);
        EXPECT_EQ(result.termSignal, 0);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_TRUE(fs::is_fifo(folder_ / "fifo.c"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"fifo.c"});
}

// A file of the batch is deleted, or turns into something unreadable, while an earlier file is
// still being converted (the batch waits on a FIFO whose writer is this test): that file fails
// with its reason, and the files around it still convert.
TEST_F(ConvertFaultsTest, FileThatGoesMidBatchDoesNotStopTheOthers) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> spoil;
        std::string reason;
    } cases[] = {
        {"deleted", [](const std::string& path) { fs::remove(path); }, "No such file or directory"},
        {"became a folder",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_directory(path);
         },
         "Is a directory"},
        {"became a symlink loop",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_symlink("b.c", path);
         },
         "Too many levels of symbolic links"},
    };
    const std::string piped = "\tpiped\n", b = "\tb\n", c = "\tc\n";
    for (const auto& fault : cases) {
        for (const std::string mode : {"", "--check"}) {
            SCOPED_TRACE(std::string(fault.what) + " " + mode);
            fs::remove_all(folder_ / "b.c");
            ASSERT_EQ(::mkfifo((folder_ / "fifo.c").c_str(), 0600), 0);
            WriteFile(folder_ / "b.c", b);
            WriteFile(folder_ / "c.c", c);
            int out[2], err[2];
            ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
            ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
            std::vector<std::string> arguments = {"-j", "1", "fifo.c", "b.c", "c.c"};
            if (!mode.empty())
                arguments.insert(arguments.begin(), mode);
            // The FIFO has a writer (this end, opened for both ways so that it does not wait)
            // and its text before the program starts: the program never finds it without a
            // writer, which would be an empty file to --check. Once the program has read the
            // text it waits for the FIFO's end, and b.c is not opened yet: that is when b.c goes.
            const int fifo = ::open((folder_ / "fifo.c").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fifo, 0);
            WriteAll(fifo, piped.data(), piped.size());
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, (folder_ / "fifo.c").c_str(), IN_ACCESS), 0);
            const pid_t converter = Start(arguments, -1, out[1], err[1]);
            ::close(out[1]);
            ::close(err[1]);
            alignas(inotify_event) char events[4096];
            ASSERT_GT(::read(watch, events, sizeof events), 0);  // the program read the FIFO
            ::close(watch);
            fault.spoil(folder_ / "b.c");
            ::close(fifo);

            std::string output, errors;
            char buffer[4096];
            for (const auto& [fd, text] :
                 {std::pair{out[0], &output}, std::pair{err[0], &errors}}) {
                ssize_t got;
                while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                    text->append(buffer, static_cast<std::size_t>(got));
                ::close(fd);
            }
            const Ended ended = Wait(converter);
            EXPECT_EQ(ended.exitCode, 2);
            // --check ends with its summary; the FIFO cannot be rewritten in place.
            EXPECT_EQ(errors, "vyn-convert: b.c: " + fault.reason + "\n" +
                                  (mode.empty() ? ""
                                                : "vyn-convert: 2 of 3 files would change (2 "
                                                  "lines); to change them: vyn-convert -i c.c, "
                                                  "and to standard output: vyn-convert fifo.c\n"));
            EXPECT_EQ(output, mode.empty() ? Converted(piped, Expand()) + Converted(c, Expand())
                                           : "fifo.c\nc.c\n");
            EXPECT_EQ(ReadFile(folder_ / "c.c"), c);
            fs::remove(folder_ / "fifo.c");
        }
    }
}

// Replacing a file by its name while it is converted, through the writer's system-call seam:
// the moment the temporary file is made, the name becomes a symlink to another user's file.
// That file is never written, and the error names the file.
TEST_F(ConvertFaultsTest, ANameSwappedDuringInPlaceIsNotWrittenThrough) {
    ASSERT_EQ(::mkdir((folder_ / "private").c_str(), 0700), 0);
    WriteFile(folder_ / "private/victim", "\tvictim\n");
    WriteFile(folder_ / "x.txt", "\tx\n");
    static std::string name, victim;
    name = folder_ / "x.txt";
    victim = folder_ / "private/victim";
    safe::FileSystemCalls calls = safe::SystemFileCalls();
    calls.openat = [](int folder, const char* path, int flags, mode_t mode) {
        fs::remove(name);
        fs::create_symlink(victim, name);
        return safe::SystemFileCalls().openat(folder, path, flags, mode);
    };
    safe::SetFileSystemCalls(calls);
    FileTask task;
    task.name = name;
    task.mode = OutputMode::InPlace;
    const FileReport report = ConvertFile(task);
    safe::SetFileSystemCalls(safe::SystemFileCalls());
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(report.error, name + ": is no longer the file that was read; not replaced");
    EXPECT_EQ(ReadFile(victim), "\tvictim\n");
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"private", "x.txt"}));
}

// The step of a replacement that fails for the file victim.c (told by its name, or by its
// converted text's size): its metadata, its flush (the file system's flush missing too, so that
// each file is flushed on its own), or its exchange.
const char* victimFails = "";
bool IsVictimFile(int fd) {
    struct stat status;
    return safe::SystemFileCalls().fstat(fd, &status) == 0 && status.st_size > 20;
}
safe::FileSystemCalls FailingForVictim() {
    safe::FileSystemCalls calls = safe::SystemFileCalls();
    calls.fchmod = [](int fd, mode_t mode) {
        if (std::strcmp(victimFails, "fchmod") == 0 && IsVictimFile(fd)) {
            errno = EPERM;
            return -1;
        }
        return safe::SystemFileCalls().fchmod(fd, mode);
    };
    calls.syncfs = [](int fd) {
        if (std::strcmp(victimFails, "fsync") == 0) {
            errno = ENOSYS;
            return -1;
        }
        return safe::SystemFileCalls().syncfs(fd);
    };
    calls.fsync = [](int fd) {
        if (std::strcmp(victimFails, "fsync") == 0 && IsVictimFile(fd)) {
            errno = EIO;
            return -1;
        }
        return safe::SystemFileCalls().fsync(fd);
    };
    calls.renameat2 = [](int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
        if (std::strcmp(victimFails, "rename") == 0 && std::strcmp(to, "victim.c") == 0) {
            errno = EXDEV;
            return -1;
        }
        return safe::SystemFileCalls().renameat2(fromFolder, from, toFolder, to, flags);
    };
    return calls;
}

// --in-place over many files makes their replacements durable together; a file that fails at
// any step of that fails alone, with the very message it gets when it is named on its own, and
// the other files still convert. Run in a child process, which alone takes the failing calls.
TEST_F(ConvertFaultsTest, AFileFailingInABatchFailsAloneWithItsOwnMessage) {
    const struct {
        const char* step;
        int code;
    } cases[] = {{"fchmod", EPERM}, {"fsync", EIO}, {"rename", EXDEV}};
    const std::string victimText = "\tvictim victim victim victim\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        victimFails = c.step;
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(alone ? "named alone" : "among others");
            fs::remove_all(folder_ / "sub");
            ASSERT_TRUE(fs::create_directory(folder_ / "sub"));
            const std::vector<std::string> others = {"a.c", "b.c", "sub/c.c", "sub/d.c"};
            for (const auto& name : others)
                WriteFile(folder_ / name, "\tx\n");
            WriteFile(folder_ / "victim.c", victimText);
            int errors[2];
            ASSERT_EQ(::pipe(errors), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::dup2(errors[1], STDERR_FILENO);
                if (::chdir(folder_.path().c_str()) != 0)
                    _exit(126);
                safe::SetFileSystemCalls(FailingForVictim());
                _exit(alone ? RunConvert({"-i", "victim.c"})
                            : RunConvert({"-i", "-j", "2", "a.c", "victim.c", "b.c", "sub"}));
            }
            ::close(errors[1]);
            std::string err;
            char buffer[4096];
            for (ssize_t got; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;)
                err.append(buffer, static_cast<std::size_t>(got));
            ::close(errors[0]);
            EXPECT_EQ(Wait(child).exitCode, 2);
            EXPECT_EQ(err, "vyn-convert: victim.c: " + std::string(std::strerror(c.code)) + "\n");
            EXPECT_EQ(ReadFile(folder_ / "victim.c"), victimText);
            for (const auto& name : others) {
                EXPECT_EQ(ReadFile(folder_ / name), alone ? "\tx\n" : Converted("\tx\n", Expand()))
                    << name;
            }
            EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.c", "b.c", "sub", "victim.c"}));
            EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "sub"), {}), 2);  // c.c, d.c
        }
    }
    victimFails = "";
}

// What --in-place refuses, and what it leaves alone, on the real binary: a read-only file, a file
// that is gone (its name in /proc shows "(deleted)"), an unchanged file in a read-only folder
// (whose time stays), and a name given twice or through a link (converted once, no error).
TEST_F(ConvertFaultsTest, InPlaceRefusesReadOnlyAndGoneFilesAndTouchesNothingUnchanged) {
    WriteFile(folder_ / "ro.c", "\tro\n");
    ASSERT_EQ(::chmod((folder_ / "ro.c").c_str(), 0444), 0);
    auto readOnly = Run({"-i", "ro.c"});
    EXPECT_EQ(readOnly.exitCode, 2);
    EXPECT_EQ(readOnly.err, "vyn-convert: ro.c: Permission denied\n");
    EXPECT_EQ(ReadFile(folder_ / "ro.c"), "\tro\n");

    // Standard input is a file that was deleted: -i through /dev/stdin never makes a new one.
    WriteFile(folder_ / "g", "\tg\n");
    const int gone = ::open((folder_ / "g").c_str(), O_RDONLY | O_CLOEXEC);
    fs::remove(folder_ / "g");
    const pid_t converter = Start({"-i", "/dev/stdin"}, gone);
    ::close(gone);
    EXPECT_EQ(Wait(converter).exitCode, 2);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"ro.c"});
    fs::remove(folder_ / "ro.c");

    if (::geteuid() == 0) {  // as nobody the read-only folder refuses every new file
        ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder_ / "shelf").c_str(), 0755), 0);
        WriteFile(folder_ / "shelf/same.c", "no tabs here\n");
        ASSERT_EQ(::chown((folder_ / "shelf/same.c").c_str(), 65534, 65534), 0);
        struct stat before, after;
        ASSERT_EQ(::stat((folder_ / "shelf").c_str(), &before), 0);
        const auto unchanged = Run({"-i", "shelf/same.c"}, AsUser(65534));
        ASSERT_EQ(::stat((folder_ / "shelf").c_str(), &after), 0);
        EXPECT_EQ(unchanged.exitCode, 0) << unchanged.err;
        EXPECT_EQ(unchanged.err, "");
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        fs::remove_all(folder_ / "shelf");
    }

    WriteFile(folder_ / "twice.c", "\ttwice\n");
    fs::create_symlink("twice.c", folder_ / "alias.c");
    const auto twice = Run({"-i", "-j", "3", "--verbose", "twice.c", "./twice.c", "alias.c"});
    EXPECT_EQ(twice.exitCode, 0);
    EXPECT_EQ(twice.err, "vyn-convert: twice.c: converted\n");
    EXPECT_EQ(ReadFile(folder_ / "twice.c"), Converted("\ttwice\n", Expand()));
}

// A chroot or a container without /proc: the in-place rewrite still works and leaves nothing
// beside the file (an unnamed temporary file could not be given its name there). Runs where this
// process may make a mount namespace of its own and unmount /proc in it.
TEST_F(ConvertFaultsTest, InPlaceWorksWithoutProc) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own runtime reads its options and the leak check's threads from /proc.
    GTEST_SKIP() << "a sanitizer build cannot run without /proc; the plain build runs this test";
#endif
    const std::string unshare = FindProgram("unshare");
    if (unshare.empty() || RunProcess(unshare, {"-m", "true"}).exitCode != 0)
        GTEST_SKIP() << "no mount namespace of our own here";
    WriteFile(folder_ / "a.c", "\ta\n");
    ProcessSetup setup;
    setup.workingFolder = folder_.path();
    const auto result = RunProcess(
        unshare,
        {"-m", "sh", "-c", "umount -l /proc || exit 77; exec \"$0\" -i --verbose a.c", kProgram},
        setup);
    if (result.exitCode == 77)
        GTEST_SKIP() << "/proc cannot be unmounted here: " << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "vyn-convert: a.c: converted\n");
    EXPECT_EQ(ReadFile(folder_ / "a.c"), Converted("\ta\n", Expand()));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"a.c"});
}

// A file with another hard link is split from it, and --verbose says so.
TEST_F(ConvertFaultsTest, HardLinksAreSplitAndVerboseSaysSo) {
    WriteFile(folder_ / "a.c", "\ta\n");
    ASSERT_EQ(::link((folder_ / "a.c").c_str(), (folder_ / "backup.c").c_str()), 0);
    const auto result = Run({"-i", "--verbose", "a.c"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        result.err,
        "vyn-convert: a.c: converted; hard link split: its 1 other name keeps the old text\n");
    EXPECT_EQ(ReadFile(folder_ / "a.c"), Converted("\ta\n", Expand()));
    EXPECT_EQ(ReadFile(folder_ / "backup.c"), "\ta\n");
}

// Two names of one file, both given: each name ends with the new text, whatever order the jobs
// take them in (once one is replaced, the other still names the old file and is converted on its
// own), and both then pass --check; the same within a walk and from a list of names.
TEST_F(ConvertFaultsTest, BothHardLinksGivenAreConverted) {
    const std::string expanded = Converted("\th\n", Expand());
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string list;
    } cases[] = {
        {"named, one job", {"-i", "-j1", "h1", "h2"}, ""},
        {"named, two jobs", {"-i", "-j2", "h1", "h2"}, ""},
        {"named, the same twice", {"-i", "-j2", "h1", "h2", "./h2", "h1"}, ""},
        {"walked", {"-i", "-j2", "--no-ignore", "."}, ""},
        {"listed", {"-i", "-j2", "--files0-from=-"}, std::string("h1\0h2\0", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder_ / "h1", "\th\n");
        fs::remove(folder_ / "h2");
        ASSERT_EQ(::link((folder_ / "h1").c_str(), (folder_ / "h2").c_str()), 0);
        ProcessSetup setup;
        setup.input = c.list;
        const auto result = Run(c.arguments, setup);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadFile(folder_ / "h1"), expanded);
        EXPECT_EQ(ReadFile(folder_ / "h2"), expanded);
        EXPECT_EQ(Run({"--check", "h1", "h2"}).exitCode, 0);
    }
}

// Odd calls: a file whose output goes back into itself stops at once as cat does; a name with
// control characters is quoted in messages the way GNU tools quote it.
TEST_F(ConvertFaultsTest, InputAsOutputAndNamesWithControlCharacters) {
    WriteFile(folder_ / "f.c", "\tf\n");
    const int appended = ::open((folder_ / "f.c").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int err = ::open((folder_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const Ended ended = Wait(Start({"f.c"}, -1, appended, err));
    ::close(appended);
    ::close(err);
    EXPECT_EQ(ended.exitCode, 2);
    EXPECT_EQ(ReadFile(folder_ / "err"), "vyn-convert: f.c: input file is output file\n");
    EXPECT_EQ(ReadFile(folder_ / "f.c"), "\tf\n");

    const auto odd = Run({"a\nb", "\tx", "it's\x01"});
    EXPECT_EQ(odd.exitCode, 2);
    EXPECT_EQ(odd.err,
              "vyn-convert: 'a'$'\\n''b': No such file or directory\n"
              "vyn-convert: ''$'\\t''x': No such file or directory\n"
              "vyn-convert: 'it'\\''s'$'\\001''': No such file or directory\n");
}

// Standard error closed at start-up: messages never land in a converted file; and threads that
// cannot be had (a process limit) leave the work to the ones there are.
TEST_F(ConvertFaultsTest, ClosedStandardErrorAndMissingThreads) {
    std::vector<std::string> arguments = {"-i", "-j", "4", "missing.c"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i) + ".c";
        WriteFile(folder_ / name, SampleText(20000, 20 + i));
        arguments.push_back(name);
        arguments.push_back("missing.c");
    }
    clitest::ProcessSetup withoutStandardError;
    withoutStandardError.closeStandardError = true;
    const auto closed = Run(arguments, withoutStandardError);
    EXPECT_EQ(closed.exitCode, 2);
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i) + ".c";
        EXPECT_TRUE(ReadFile(folder_ / name) == Converted(SampleText(20000, 20 + i), Expand()))
            << name;
    }

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user, whom the process limit binds";
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
    for (int i = 0; i < 8; ++i) {
        const std::string name = "t" + std::to_string(i) + ".c";
        WriteFile(folder_ / name, "\tthread " + std::to_string(i) + "\n");
        ASSERT_EQ(::chown((folder_ / name).c_str(), 65534, 65534), 0);
    }
    // LeakSanitizer checks at exit from a thread of its own, which the process limit forbids: in
    // a sanitizer build the limited run goes without that check (no effect elsewhere).
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string keptOptions = sanitizerOptions != nullptr ? sanitizerOptions : "";
    ::setenv("ASAN_OPTIONS", (keptOptions + ":detect_leaks=0").c_str(), 1);
    const auto limited =
        Run({"-i", "-j", "8", "t0.c", "t1.c", "t2.c", "t3.c", "t4.c", "t5.c", "t6.c", "t7.c"},
            AsUser(65534, 1));
    if (sanitizerOptions != nullptr)
        ::setenv("ASAN_OPTIONS", keptOptions.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(limited.termSignal, 0);
    EXPECT_EQ(limited.exitCode, 0) << limited.err;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ReadFile(folder_ / ("t" + std::to_string(i) + ".c")),
                  Converted("\tthread " + std::to_string(i) + "\n", Expand()));
    }
}

// Deadly signals, twice each, while two workers replace many files: each file ends old or new and
// no temporary file is left, whichever signal it was.
TEST_F(ConvertFaultsTest, SignalsDuringTwoJobsLeaveNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signal));
        std::vector<std::string> arguments = {"-j", "2", "-i"}, names;
        for (int i = 0; i < 24; ++i) {
            names.push_back("s" + std::to_string(i) + ".c");
            WriteFile(folder_ / names.back(), SampleText(1u << 20, 40 + i));
            arguments.push_back(names.back());
        }
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder_.path().c_str(), IN_CREATE), 0);
        const pid_t converter = Start(arguments);
        alignas(inotify_event) char events[4096];
        ASSERT_GT(::read(watch, events, sizeof events), 0);  // a temporary file has a name
        ::kill(converter, signal);
        ::kill(converter, signal);
        const Ended ended = Wait(converter);
        ::close(watch);
        EXPECT_TRUE(ended.termSignal == signal || ended.exitCode == 0);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_.Names(), names);
        for (int i = 0; i < 24; ++i) {
            const std::string name = "s" + std::to_string(i) + ".c";
            const std::string now = ReadFile(folder_ / name), old = SampleText(1u << 20, 40 + i);
            EXPECT_TRUE(now == old || now == Converted(old, Expand())) << name;
            fs::remove(folder_ / name);
        }
    }
}

}  // namespace
