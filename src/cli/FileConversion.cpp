// One file's conversion, read in chunks into one reused buffer (touching fresh memory for a
// whole file costs more than reading it twice), fed to the StreamConverter, and handed on:
// - to standard output: a regular file is first searched whole for a zero byte, so that a file
//   that cannot be converted faithfully gets nothing written; a pipe is held up to a limit for
//   the same reason, and beyond it stops at a zero byte with an error;
// - --in-place: written to a safe::AtomicFileWriter, committed only when the text changed and no
//   zero byte turned up; anything else abandons the replacement and leaves the file as it was;
// - --check: only matched against the source; the search for a zero byte goes on to the end;
//   when lines are counted or listed, line by line (ChangeListing);
// - --diff: as for standard output, then line by line into a unified diff on the output.
#include "cli/FileConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/ChangeDetector.h"
#include "cli/Findings.h"
#include "engine/TextPipeline.h"
#include "posix/SafeReplace.h"

namespace {

constexpr std::size_t kChunk = 256u << 10;

FileReport Failure(const std::string& name, const std::string& reason) {
    FileReport report;
    report.failed = true;
    report.error = QuotedName(name) + ": " + reason;
    return report;
}

std::string ZeroByteReason(std::uint64_t offset, bool partlyWritten) {
    return "holds a zero byte at offset " + std::to_string(offset) +
           (partlyWritten ? "; output stops before it" : "; not converted");
}

// Reads up to `size` bytes, retrying interruptions; returns the count (0 at the end) or -1.
ssize_t ReadSome(int fd, unsigned char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

class FileConverter {
  public:
    FileConverter(const FileTask& task, int fd, bool regular,
                  const safe::ExpectedFile* expected = nullptr)
        : task_(task),
          fd_(fd),
          regular_(regular),
          expected_(expected),
          converter_(task.options),
          input_(new unsigned char[kChunk]),
          output_(new unsigned char[converter_.MaxFeedOutput(kChunk)]),
          outputRoom_(converter_.MaxFeedOutput(kChunk)) {
        const bool check = task.mode == OutputMode::Check && task.listChanges;
        const bool rows = check && task.format != FindingFormat::Names;
        if (task.mode == OutputMode::Diff || check) {
            listing_ = std::make_unique<ChangeListing>(task.mode == OutputMode::Diff
                                                           ? ChangeListing::Output::Diff
                                                       : rows ? ChangeListing::Output::Rows
                                                              : ChangeListing::Output::CountOnly,
                                                       task.format, task.name, task.options);
        }
    }

    FileReport Run() {
        if (task_.mode == OutputMode::StandardOutput || task_.mode == OutputMode::Diff) {
            if (regular_ ? !CheckWholeFile() : !HoldTheStart())
                return report_;
        }
        if (task_.mode == OutputMode::InPlace) {
            if (safe::WriteError error = writer_.Open(task_.name, expected_)) {
                return Failure(task_.name, error.reason);
            }
            report_.links = writer_.linkCount();
        }
        while (!ended_) {
            const ssize_t got = ReadSome(fd_, input_.get(), kChunk);
            if (got < 0)
                return FailedWith(std::strerror(errno));
            ended_ = got == 0;
            Count(static_cast<std::size_t>(got));
            std::size_t length = static_cast<std::size_t>(got);
            const void* zero = std::memchr(input_.get(), 0, length);
            if (zero)
                length = static_cast<const unsigned char*>(zero) - input_.get();
            if (!Convert(input_.get(), length))
                return report_;
            consumed_ += length;
            if (zero)
                return ZeroByteFound();
        }
        if (!Finish())
            return report_;
        if (task_.mode == OutputMode::InPlace) {
            if (!report_.changed) {
                writer_.Abandon();  // nothing to replace: the file keeps its inode and times
            } else if (safe::WriteError error = writer_.Commit()) {
                return FailedWith(error.reason);
            }
        }
        return report_;
    }

  private:
    // A regular file: nothing may be written for it if it holds a zero byte anywhere.
    bool CheckWholeFile() {
        off_t at = ::lseek(fd_, 0, SEEK_CUR);  // standard input may not start at 0
        if (at < 0)
            at = 0;
        for (const off_t start = at;;) {
            const ssize_t got = ::pread(fd_, input_.get(), kChunk, at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Fail(std::strerror(errno));
            if (got == 0)
                return true;
            if (const void* zero = std::memchr(input_.get(), 0, static_cast<std::size_t>(got))) {
                const auto offset =
                    at - start + (static_cast<const unsigned char*>(zero) - input_.get());
                return Fail(ZeroByteReason(static_cast<std::uint64_t>(offset), false));
            }
            at += got;
        }
    }

    // A pipe: up to kStreamHoldLimit bytes are held before the first byte is written, so a zero
    // byte in any ordinary input refuses it whole.
    bool HoldTheStart() {
        std::vector<unsigned char> held;
        while (!ended_ && held.size() < kStreamHoldLimit) {
            const std::size_t before = held.size();
            held.resize(before + kChunk);
            const ssize_t got = ReadSome(fd_, held.data() + before, kChunk);
            if (got < 0)
                return Fail(std::strerror(errno));
            held.resize(before + static_cast<std::size_t>(got));
            ended_ = got == 0;
            Count(static_cast<std::size_t>(got));
            if (const void* zero = std::memchr(held.data() + before, 0, held.size() - before)) {
                const auto offset = static_cast<const unsigned char*>(zero) - held.data();
                return Fail(ZeroByteReason(static_cast<std::uint64_t>(offset), false));
            }
        }
        if (!Convert(held.data(), held.size()))
            return false;
        consumed_ = held.size();
        return true;
    }

    FileReport ZeroByteFound() {
        if (task_.mode == OutputMode::StandardOutput) {
            // Standard output already holds the text before the zero byte (a pipe past the held
            // amount, or a file that changed since it was searched): end it as the conversion
            // of exactly that text, and say that the rest was not converted.
            Finish();
            return FailedWith(ZeroByteReason(consumed_, true));
        }
        writer_.Abandon();
        return FailedWith(ZeroByteReason(consumed_, false));
    }

    bool Convert(const unsigned char* data, std::size_t size) {
        if (task_.mode != OutputMode::StandardOutput) {
            if (task_.mode == OutputMode::Check && !listing_ && detector_.changed())
                return true;
            detector_.Input(data, size);
            if (listing_)
                listing_->Before(data, size);
        }
        for (std::size_t at = 0; at < size;) {
            const std::size_t length = std::min(kChunk, size - at);
            MakeRoom(converter_.MaxFeedOutput(length));
            if (!Emit(converter_.Feed(data + at, length, output_.get())))
                return false;
            at += length;
        }
        return true;
    }

    bool Finish() {
        if (task_.mode == OutputMode::Check && !listing_ && detector_.changed()) {
            report_.changed = true;
            return true;
        }
        MakeRoom(converter_.MaxFinishOutput());
        if (!Emit(converter_.Finish(output_.get())))
            return false;
        if (task_.mode != OutputMode::StandardOutput)
            report_.changed = detector_.Finish();
        if (listing_) {
            listing_->Finish();
            report_.changedLines = listing_->changedLines();
            return Flush();
        }
        return true;
    }

    // Trimming may hold blanks across chunks, so the room a feed asks for can grow.
    void MakeRoom(std::size_t size) {
        if (size > outputRoom_) {
            output_.reset(new unsigned char[size]);
            outputRoom_ = size;
        }
    }

    // Rows and diff text go out as they are ready, so they are not held for the whole file.
    bool Flush() {
        std::string& pending = listing_->Pending();
        if (pending.empty())
            return true;
        const bool put = task_.output->Put(reinterpret_cast<const unsigned char*>(pending.data()),
                                           pending.size());
        pending.clear();
        if (!put)
            report_.failed = report_.outputFailed = true;
        return put;
    }

    bool Emit(std::size_t size) {
        switch (task_.mode) {
            case OutputMode::Check:
            case OutputMode::Diff:
                detector_.Output(output_.get(), size);
                if (listing_) {
                    listing_->After(output_.get(), size);
                    return Flush();
                }
                return true;
            case OutputMode::InPlace:
                detector_.Output(output_.get(), size);
                if (safe::WriteError error = writer_.Write(output_.get(), size)) {
                    return Fail(error.reason);
                }
                return true;
            case OutputMode::StandardOutput:
                break;
        }
        if (task_.output->Put(output_.get(), size))
            return true;
        report_.failed = report_.outputFailed = true;
        return false;
    }

    bool Fail(const std::string& reason) {
        writer_.Abandon();
        const bool outputFailed = report_.outputFailed;
        report_ = Failure(task_.name, reason);
        report_.outputFailed = outputFailed;
        return false;
    }

    FileReport FailedWith(const std::string& reason) {
        Fail(reason);
        return report_;
    }

    void Count(std::size_t size) {
        if (task_.bytesRead)
            task_.bytesRead->fetch_add(size, std::memory_order_relaxed);
    }

    const FileTask& task_;
    int fd_;
    bool regular_;
    const safe::ExpectedFile* expected_;  // InPlace: the file read, which alone may be replaced
    TextPipeline converter_;
    std::unique_ptr<unsigned char[]> input_;  // left uninitialised: reused for every chunk
    std::unique_ptr<unsigned char[]> output_;
    std::size_t outputRoom_;
    ChangeDetector detector_;
    std::unique_ptr<ChangeListing> listing_;
    safe::AtomicFileWriter writer_;
    std::uint64_t consumed_ = 0;
    bool ended_ = false;  // a terminal may give more after its end of input: never read on
    FileReport report_;
};

}  // namespace

std::string QuotedName(const std::string& name) {
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
    if (std::none_of(name.begin(), name.end(), control))
        return name;
    // As GNU tools quote such a name: 'a'$'\n''b', which a shell reads back as the same bytes.
    std::string quoted = "'";
    for (const unsigned char c : name) {
        if (c == '\'') {
            quoted += "'\\''";
        } else if (control(c)) {
            static const char kLetters[] = "abtnvfr";
            char escape[8];
            if (c >= '\a' && c <= '\r')
                std::snprintf(escape, sizeof escape, "\\%c", kLetters[c - '\a']);
            else
                std::snprintf(escape, sizeof escape, "\\%03o", c);
            quoted += "'$'" + std::string(escape) + "''";
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "'";
}

FileReport ConvertFile(const FileTask& task) {
    const bool standardInput = task.name == "-";
    int fd = 0;
    if (!standardInput) {
        // --in-place must not wait for a writer on a FIFO that it is going to refuse anyway.
        const int flags =
            O_RDONLY | O_CLOEXEC | O_NOCTTY | (task.mode == OutputMode::InPlace ? O_NONBLOCK : 0);
        fd = ::open(task.name.c_str(), flags);
        if (fd < 0)
            return Failure(task.name, std::strerror(errno));
    }
    FileReport report;
    struct stat status, output;
    if (::fstat(fd, &status) != 0) {
        report = Failure(task.name, std::strerror(errno));
    } else if (S_ISDIR(status.st_mode)) {
        report = Failure(task.name, std::strerror(EISDIR));
    } else if (!S_ISREG(status.st_mode) && task.mode == OutputMode::InPlace) {
        report = Failure(task.name, "Not a regular file");
    } else if ((task.mode == OutputMode::StandardOutput || task.mode == OutputMode::Diff) &&
               S_ISREG(status.st_mode) &&
               ::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) &&
               output.st_dev == status.st_dev && output.st_ino == status.st_ino) {
        // Its own output would be read back as input, growing it until the disk is full.
        report = Failure(task.name, "input file is output file");
    } else if (task.mode == OutputMode::InPlace) {
        ::fcntl(fd, F_SETFL, 0);  // a regular file
        // First only decide whether anything changes: an unchanged file (or one that cannot be
        // converted) gets no temporary file, so its folder is not even written to.
        FileTask check = task;
        check.mode = OutputMode::Check;
        check.listChanges = false;  // rows and counts are --check's, never -i's
        report = FileConverter(check, fd, true).Run();
        if (!report.failed && report.changed) {
            if (::lseek(fd, 0, SEEK_SET) != 0) {
                report = Failure(task.name, std::strerror(errno));
            } else {
                const safe::ExpectedFile expected = safe::ExpectedFile::ReadFrom(status);
                report = FileConverter(task, fd, true, &expected).Run();
            }
        }
    } else {
        report = FileConverter(task, fd, S_ISREG(status.st_mode)).Run();
        report.regular = S_ISREG(status.st_mode) && !standardInput;
    }
    if (!standardInput)
        ::close(fd);
    return report;
}
