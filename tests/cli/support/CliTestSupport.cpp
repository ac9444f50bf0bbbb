// Helpers of the vyn-convert tests: temporary folders, whole-file reads and writes, and a child
// process fed and drained through pipes with poll (no threads, no sleeps).
#include "support/CliTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/ConvertText.h"

using engine::ConversionOptions;
using engine::ConvertText;
using engine::SpacesToTabs;
using engine::TabsToSpaces;

namespace clitest {

namespace {

// A copy of `program` that any user may run. The build folder may sit below a folder only its
// owner can enter (a clone in a mktemp folder), so a child that drops to another user could not
// reach the binary itself. One copy per program for the whole test run, removed at its end.
const std::string& ProgramForAnyUser(const std::string& program) {
    struct Copies {
        TempFolder folder;
        std::vector<std::pair<std::string, std::string>> made;  // (program, copy)
    };
    // Function-local static: built on the first call, then shared by every later call in the run.
    // Lookup is by the path string as given, so one program named by two different paths gets two
    // copies.
    static Copies copies;
    for (const auto& [original, copy] : copies.made) {
        if (original == program)
            return copy;
    }
    // The temporary folder must also be 0755, or another user could not pass through it to reach
    // the copy.
    if (::chmod(copies.folder.path().c_str(), 0755) != 0)
        throw std::runtime_error("cannot open " + copies.folder.path() + " to other users");
    // In a folder of its own, under its own name, so that it says the same of itself.
    const std::string folder = copies.folder / std::to_string(copies.made.size());
    // Each copy gets a subfolder named by the count of copies made so far (0, 1, 2, ...), so two
    // programs with the same file name never collide.
    if (::mkdir(folder.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + folder);
    const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    // perms(0755) replaces whatever mode copy_file carried over, giving group and others read and
    // execute.
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    copies.made.emplace_back(program, copy);
    return copies.made.back().second;
}

}  // namespace

// Forks, sets up the child's descriptors, limits and user, then execs. The parent feeds standard
// input and drains both outputs in one poll loop until both output pipes are done, then reaps the
// child.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessSetup& setup) {
    int in[2], out[2], err[2];
    // O_CLOEXEC on all six ends means only descriptors 0, 1 and 2 survive execv in the child,
    // because dup2 clears that flag on the copies it makes.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    // Only a child that drops to another user runs the shared copy; otherwise the program path is
    // used unchanged.
    std::vector<std::string> argv0 = {setup.user != 0 ? ProgramForAnyUser(program) : program};
    argv0.insert(argv0.end(), arguments.begin(), arguments.end());
    // argv points into the strings of argv0, so argv0 must stay alive and unchanged until execv.
    std::vector<char*> argv;
    for (auto& argument : argv0)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    // In the child, each failure before exec has its own exit code: 126 when it cannot enter the
    // folder, 125 when it cannot switch user, 127 when execv fails.
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (!setup.workingFolder.empty() && ::chdir(setup.workingFolder.c_str()) != 0)
            _exit(126);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        if (setup.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are equal, so the child cannot raise its own limit back.
            const rlimit limit = {static_cast<rlim_t>(setup.fileSizeLimit),
                                  static_cast<rlim_t>(setup.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setup.openFilesLimit >= 0) {
            const rlimit limit = {static_cast<rlim_t>(setup.openFilesLimit),
                                  static_cast<rlim_t>(setup.openFilesLimit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (setup.stackLimit >= 0) {
            const rlimit limit = {static_cast<rlim_t>(setup.stackLimit),
                                  static_cast<rlim_t>(setup.stackLimit)};
            ::setrlimit(RLIMIT_STACK, &limit);
        }
        if (setup.processLimit >= 0) {
            const rlimit limit = {static_cast<rlim_t>(setup.processLimit),
                                  static_cast<rlim_t>(setup.processLimit)};
            ::setrlimit(RLIMIT_NPROC, &limit);
        }
        // Supplementary groups are dropped while still root. The group changes before the user,
        // because after setuid the process could no longer change its group. The group id is taken
        // equal to the user id.
        if (setup.user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(setup.user) != 0 ||
                                ::setuid(setup.user) != 0)) {
            _exit(125);
        }
        if (setup.closeStandardError)
            ::close(2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    // The test process must survive the child closing its standard input early.
    struct sigaction ignore = {}, previous = {};
    // The previous SIGPIPE action is kept so it can be restored once the child is reaped.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);

    ProcessResult result;
    std::size_t inputAt = 0;
    int inFd = in[1], outFd = out[0], errFd = err[0];
    // Empty input is closed at once, so the child's first read sees end of file. Otherwise the
    // descriptor is made non-blocking, so a child that is not reading cannot stall the loop that
    // must also drain its output.
    if (setup.input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    char buffer[1 << 16];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(setup.killAfterSeconds);
    bool killed = false;
    // The loop ends once both outputs are closed; standard input may still be open then and is
    // closed after the loop.
    while (outFd >= 0 || errFd >= 0) {
        int timeout = -1;
        if (setup.killAfterSeconds > 0 && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::kill(pid, SIGKILL);
                killed = true;
            } else {
                // One extra millisecond makes poll wake just after the deadline, not just before
                // it: 1500 ms left gives a timeout of 1501. After the kill the timeout stays -1.
                timeout = static_cast<int>(left.count()) + 1;
            }
        }
        // The array is rebuilt on each pass, so descriptors set to -1 drop out.
        pollfd fds[3];
        int count = 0;
        if (inFd >= 0)
            fds[count++] = {inFd, POLLOUT, 0};
        if (outFd >= 0)
            fds[count++] = {outFd, POLLIN, 0};
        if (errFd >= 0)
            fds[count++] = {errFd, POLLIN, 0};
        // EINTR only restarts the pass; any other poll error stops the reading.
        if (::poll(fds, count, timeout) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            // revents may hold POLLHUP or POLLERR instead of POLLIN; the read then returns 0 or -1
            // and the descriptor is closed.
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            if (fd == inFd) {
                // Partial writes advance inputAt; EAGAIN leaves it as it is for the next pass.
                const ssize_t written =
                    ::write(inFd, setup.input.data() + inputAt, setup.input.size() - inputAt);
                if (written > 0)
                    inputAt += static_cast<std::size_t>(written);
                // An error other than EAGAIN, such as EPIPE from a child that closed its input,
                // gives up on the input. So does writing it all, which gives the child its end of
                // file.
                if ((written < 0 && errno != EAGAIN) || inputAt == setup.input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                (fd == outFd ? result.out : result.err)
                    .append(buffer, static_cast<std::size_t>(got));
            }
            // Example: with closeOutputAfter 100 and a first read of 65536 bytes, the pipe closes
            // after that read and out keeps all 65536 bytes. A child still writing then meets a
            // closed pipe, with SIGPIPE set back to default in the child.
            const bool closeOut = fd == outFd && setup.closeOutputAfter > 0 &&
                                  result.out.size() >= setup.closeOutputAfter;
            if (got <= 0 || closeOut) {
                ::close(fd);
                (fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    int status = 0;
    // waitpid is retried on EINTR so that status is the child's own.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    // A child ended by a signal keeps exitCode at -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.termSignal = WTERMSIG(status);
    return result;
}

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Without PATH the search uses /usr/bin, then /bin.
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        // The first folder in PATH order holding an executable entry of that name wins.
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::string Converted(const std::string& text, const ConversionOptions& options) {
    // ConvertText is given the bytes with a NUL appended and no length, while the size bound is
    // taken from text.size(), the length without the NUL.
    std::string source = text + '\0';
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());
    std::vector<unsigned char> output(ConvertedSizeBound(options, bytes, text.size()), 0);
    std::uint8_t column = 0;
    // Only the first length bytes of the buffer sized by the bound are kept.
    const std::size_t length = ConvertText(options, bytes, output.data(), column);
    return std::string(reinterpret_cast<const char*>(output.data()), length);
}

ConversionOptions Expand(int width, bool strip) {
    ConversionOptions options;
    options.direction = TabsToSpaces;
    // The width is cast to uint8_t, so widths above 255 wrap: 256 becomes 0.
    options.tabWidth = static_cast<std::uint8_t>(width);
    options.stripExcessSpacing = strip;
    return options;
}

ConversionOptions Compress(int width, bool truncate) {
    ConversionOptions options;
    options.direction = SpacesToTabs;
    options.tabWidth = static_cast<std::uint8_t>(width);
    options.truncateTrailingSpaces = truncate;
    return options;
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    // A count of zero or less gives an empty string.
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

cli::FileTask SharedTask(const std::string& path, const engine::TextOptions& options,
                         cli::ByteSink& output, unsigned threads, std::size_t chunk) {
    cli::FileTask task;
    task.name = path;
    task.options = options;
    // The task keeps a pointer to output, so the sink must outlive every use of the task.
    task.output = &output;
    task.split.threads = threads;
    task.split.chunk = chunk;
    // A minimum size of zero sends even a tiny file down the split path.
    task.split.minimumSize = 0;
    return task;
}

std::string SampleText(std::size_t bytes, unsigned seed) {
    static const char* const kPieces[] = {"\t",
                                          "    ",
                                          "  ",
                                          " ",
                                          "\t\t",
                                          "int",
                                          "x = 1;",
                                          "/* note */",
                                          "\n",
                                          "\r\n",
                                          "\r",
                                          "        ",
                                          "abcdefghijklmnopqrstuvwxyz",
                                          "\xe9\xff",
                                          "   \t"};
    // mt19937's sequence is fixed by the standard, so the same bytes and seed give the same text
    // on every platform.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    }
    // Cutting to size may end the text in the middle of a piece, for example between CR and LF or
    // inside a run of spaces.
    text.resize(bytes);
    return text;
}

std::string RealPath(const std::string& path) {
    // With nullptr, realpath allocates its result with malloc, hence the free; a null result gives
    // "".
    char* real = ::realpath(path.c_str(), nullptr);
    std::string text = real ? real : "";
    std::free(real);
    return text;
}

void MakeFolders(const std::string& top, const std::string& below) {
    // Makes each prefix that ends before a '/', outermost first: "a/b/c.txt" makes top/a, then
    // top/a/b, never c.txt. mkdir errors, such as an existing folder, are ignored, and a path with
    // no '/' makes nothing.
    for (std::size_t slash = below.find('/'); slash != std::string::npos;
         slash = below.find('/', slash + 1))
        ::mkdir((top + "/" + below.substr(0, slash)).c_str(), 0755);
}

}  // namespace clitest
