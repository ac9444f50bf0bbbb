// The real vyn-convert binary under faults: a writer that dies mid-stream, a reader gone before
// anything was written, interruptions of --in-place between and inside files, one enormous line
// (memory measured, not time), FIFOs and devices given as files, and files that change while the
// batch runs. Each test shows that no file is lost or half-written and that the others still
// convert. What the batch already shows elsewhere (a broken pipe while writing, SIGTERM during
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

#include "support/CliTestSupport.h"

using namespace clitest;
namespace fs = std::filesystem;

namespace {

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
            EXPECT_TRUE(ReadFile(folder_ / "a.c") == Converted(a, Expand())) << "a.c differs";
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
// files, signalled as soon as that file's temporary file appears: the first file is wholly
// converted, the second is as it was or wholly converted, the third is untouched when the
// program was stopped, and no temporary file remains.
TEST_F(ConvertFaultsTest, InterruptedInPlaceLosesNothing) {
    const std::string first = SampleText(5000, 7), big = SampleText(48u << 20, 8),
                      last = SampleText(5000, 9);
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        WriteFile(folder_ / "a.c", first);
        WriteFile(folder_ / "b.c", big);
        WriteFile(folder_ / "c.c", last);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder_.path().c_str(), IN_CREATE), 0);
        const pid_t converter = Start({"-j", "1", "-i", "a.c", "b.c", "c.c"});
        // Waits for the temporary file of b.c (named after it, beginning ".b.c").
        bool seen = false;
        while (!seen) {
            alignas(inotify_event) char events[4096];
            const ssize_t got = ::read(watch, events, sizeof events);
            ASSERT_GT(got, 0);
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                seen = seen || (event->len > 0 && std::strncmp(event->name, ".b.c", 4) == 0);
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::kill(converter, signal);
        const Ended ended = Wait(converter);
        ::close(watch);

        EXPECT_TRUE(ReadFile(folder_ / "a.c") == Converted(first, Expand())) << "a.c differs";
        const std::string now = ReadFile(folder_ / "b.c");
        if (ended.termSignal != 0) {
            EXPECT_EQ(ended.termSignal, signal);
            EXPECT_TRUE(now == big) << "interrupted, yet b.c changed";
            EXPECT_TRUE(ReadFile(folder_ / "c.c") == last) << "interrupted, yet c.c changed";
        } else {
            EXPECT_EQ(ended.exitCode, 0);
            EXPECT_TRUE(now == Converted(big, Expand())) << "finished, yet b.c not converted";
        }
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.c", "b.c", "c.c"}));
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
            const pid_t converter = Start(arguments, -1, out[1], err[1]);
            ::close(out[1]);
            ::close(err[1]);
            // Opening the FIFO waits for the program to open it: b.c is not opened yet.
            const int fifo = ::open((folder_ / "fifo.c").c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fifo, 0);
            fault.spoil(folder_ / "b.c");
            WriteAll(fifo, piped.data(), piped.size());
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

}  // namespace
