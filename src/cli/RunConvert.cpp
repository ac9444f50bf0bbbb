// The batch: a few worker threads take the files in order and convert each one; every file then
// takes its turn on the shared output, so bytes, names and messages come in the files' order
// whatever finished first. A progress line appears on a terminal when a batch runs long.
#include "cli/RunConvert.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/FileConversion.h"
#include "cli/FixSummary.h"
#include "cli/OrderedOutput.h"

namespace {

constexpr std::size_t kHeldOutputPerFile = 8u << 20;

unsigned CoreCount() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// --in-place: a file named again (the same name twice, or another name of the same file) is
// converted only the first time; converting it twice at once could only fail or convert twice.
std::vector<bool> RepeatedFiles(const CommandLine& line) {
    std::vector<bool> repeated(line.files.size(), false);
    if (line.mode != OutputMode::InPlace)
        return repeated;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (std::size_t i = 0; i < line.files.size(); ++i) {
        struct stat status;
        if (::stat(line.files[i].c_str(), &status) == 0 && S_ISREG(status.st_mode))
            repeated[i] = !seen.insert({status.st_dev, status.st_ino}).second;
    }
    return repeated;
}

class Batch {
  public:
    explicit Batch(const CommandLine& line)
        : line_(line),
          output_(STDOUT_FILENO, kHeldOutputPerFile),
          console_(STDERR_FILENO),
          changed_(line.files.size()),
          repeated_(RepeatedFiles(line)) {}

    int Run() {
        const unsigned jobs = line_.jobs ? line_.jobs : CoreCount();
        const auto workers = std::min<std::size_t>(jobs, line_.files.size());
        // No more workers than files: each file is converted whole by one worker.
        std::thread progress;
        if (!line_.quiet && ProgressLineFits(STDOUT_FILENO, STDERR_FILENO))
            progress = StartThread([this] { ShowProgressWhileRunning(); });

        // A thread that cannot be had (a process or memory limit) is no failure: the work is
        // shared by the threads there are, this one included.
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < workers; ++i) {
            std::thread thread = StartThread([this] { Work(); });
            if (!thread.joinable())
                break;
            threads.push_back(std::move(thread));
        }
        Work();
        for (auto& thread : threads)
            thread.join();

        {
            std::lock_guard lock(doneMutex_);
            done_ = true;
        }
        doneChanged_.notify_all();
        if (progress.joinable())
            progress.join();
        console_.ClearProgress();

        if (output_.failed()) {
            // A reader that went away (EPIPE) is not worth a message; a full disk is.
            if (output_.failure() != EPIPE) {
                console_.PrintLine(std::string("vyn-convert: standard output: ") +
                                   std::strerror(output_.failure()));
            }
            return kExitTrouble;
        }
        const bool reports = line_.mode == OutputMode::Check || line_.mode == OutputMode::Diff;
        if (reports && anyChanged_ && !line_.quiet) {
            console_.PrintLine(FixSummary(line_, changed_, changedLines_.load()));
        }
        if (anyFailed_)
            return kExitTrouble;
        if (reports && anyChanged_)
            return kExitWouldChange;
        return kExitSuccess;
    }

  private:
    template <typename Body>
    static std::thread StartThread(Body body) {
        try {
            return std::thread(body);
        } catch (const std::exception&) {
            return {};
        }
    }

    void Work() {
        for (;;) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= line_.files.size())
                return;
            ConvertOne(index);
        }
    }

    void ConvertOne(std::size_t index) {
        const std::string& name = line_.files[index];
        OrderedSink sink(output_, index);
        FileReport report;
        if (!output_.failed() && !repeated_[index]) {
            FileTask task;
            task.name = name;
            task.options = TextOptionsOf(line_);
            task.mode = line_.mode;
            task.format = line_.format;
            task.listChanges = !line_.quiet;
            task.output = &sink;
            task.bytesRead = &bytesRead_;
            try {
                report = ConvertFile(task);
            } catch (const std::bad_alloc&) {
                report.failed = true;
                report.error = QuotedName(name) + ": " + std::strerror(ENOMEM);
            }
        }
        sink.TakeTurn();
        if (report.failed && !report.outputFailed) {
            anyFailed_ = true;
            console_.PrintLine("vyn-convert: " + report.error);
        }
        if (line_.verbose && line_.mode == OutputMode::InPlace && report.changed &&
            !report.failed) {
            std::string said = "vyn-convert: " + QuotedName(name) + ": converted";
            if (report.links > 1) {
                const unsigned long others = report.links - 1;
                said += "; hard link split: its " + std::to_string(others) + " other name" +
                        (others == 1 ? "" : "s") + " keep" + (others == 1 ? "s" : "") +
                        " the old text";
            }
            console_.PrintLine(said);
        }
        if (report.changed) {
            anyChanged_ = true;
            changed_[index] = report.regular ? kRewritable : kNotRewritable;
            changedLines_.fetch_add(report.changedLines);
            if (line_.mode == OutputMode::Check && !line_.quiet &&
                line_.format == FindingFormat::Names) {
                const std::string listed = name + (line_.nulSeparated ? '\0' : '\n');
                output_.Write(listed.data(), listed.size());
            }
        }
        filesDone_.fetch_add(1);
        output_.EndTurn(index);
    }

    void ShowProgressWhileRunning() {
        using namespace std::chrono_literals;
        std::unique_lock lock(doneMutex_);
        // Short batches show nothing.
        if (doneChanged_.wait_for(lock, 1s, [this] { return done_; }))
            return;
        do {
            const auto mib = bytesRead_.load() >> 20;
            console_.ShowProgress("vyn-convert: " + std::to_string(filesDone_.load()) + " of " +
                                  std::to_string(line_.files.size()) + " files, " +
                                  std::to_string(mib) + " MiB read");
        } while (!doneChanged_.wait_for(lock, 250ms, [this] { return done_; }));
    }

    const CommandLine& line_;
    OrderedOutput output_;
    Console console_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> filesDone_{0};
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<bool> anyFailed_{false};
    std::atomic<bool> anyChanged_{false};
    std::vector<FileChange> changed_;  // by file index; each written by its file's own worker
    std::atomic<std::uint64_t> changedLines_{0};
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    const std::vector<bool> repeated_;
};

int Print(int fd, const std::string& text) {
    return WriteWhole(fd, text.data(), text.size());
}

}  // namespace

bool ProgressLineFits(int output, int errors) {
    if (!::isatty(errors))
        return false;
    // A progress line on the terminal that also shows the converted text would mix into it.
    struct stat out, err;
    return !(::fstat(output, &out) == 0 && ::fstat(errors, &err) == 0 && S_ISCHR(out.st_mode) &&
             out.st_rdev == err.st_rdev);
}

int RunConvert(const std::vector<std::string>& arguments) {
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
        case CommandAction::ShowHelp:
            return Print(STDOUT_FILENO, HelpText()) ? kExitTrouble : kExitSuccess;
        case CommandAction::ShowVersion:
            return Print(STDOUT_FILENO, VersionText()) ? kExitTrouble : kExitSuccess;
        case CommandAction::UsageError:
            Print(STDERR_FILENO, line.usageError + "\n" + kUsageHint + "\n");
            return kExitTrouble;
        case CommandAction::Convert:
            break;
    }
    return Batch(line).Run();
}
