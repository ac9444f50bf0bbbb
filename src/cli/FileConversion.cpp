// One file's conversion, read in chunks into one reused buffer (touching fresh memory for a
// whole file costs more than reading it twice), fed to the StreamConverter, and handed on:
// - to standard output: a regular file is first searched whole for a zero byte, so that a file
//   that cannot be converted faithfully gets nothing written; a pipe is held up to a limit for
//   the same reason, and beyond it stops at a zero byte with an error;
// - --in-place: written to a safe::AtomicFileWriter, committed only when the text changed and no
//   zero byte turned up; anything else abandons the replacement and leaves the file as it was;
// - --check: only matched against the source; the search for a zero byte goes on to the end;
//   when lines are counted or listed, the lines that differ (ChangeListing), for a large file
//   shared by threads (SharedListing.cpp) or beside that first pass on a thread of its own
//   (ListBesideScan);
// - --diff: as for standard output, then line by line into a unified diff on the output;
// - a source file with a grammar, in any of the last three, once it is known to change: whole,
//   with the lines inside its literals kept (ConvertGuardingLiterals).
// A large regular file to standard output is shared by threads instead (SharedFileConversion.cpp).
#include "cli/FileConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "cli/ChangeDetector.h"
#include "cli/FileKinds.h"
#include "cli/Findings.h"
#include "cli/GuardedConversion.h"
#include "cli/IndentUnit.h"
#include "cli/InlineExceptions.h"
#include "cli/SharedFileConversion.h"
#include "cli/SharedListing.h"
#include "engine/TextPipeline.h"
#include "posix/SafeReplace.h"
#include "threads/HelperThreads.h"

namespace cli {

using engine::ByteOrderMark;
using engine::HygieneOptions;
using engine::SpacesToTabs;
using engine::TextOptions;
using engine::TextPipeline;

FileReport FailedFile(const std::string& name, const std::string& reason) {
    FileReport report;
    report.failed = true;
    report.error = QuotedName(name) + ": " + reason;
    return report;
}

safe::WriteError CommitReplacement(const FileTask& task, safe::AtomicFileWriter& writer,
                                   FileReport& report) {
    if (!task.batch)
        return writer.Commit();
    if (safe::WriteError error = writer.Prepare())
        return error;
    report.commitPlace = task.batch->Add(std::move(writer));
    report.awaitingCommit = true;
    return {};
}

FileReport AfterCommit(const std::string& name, FileReport report, const safe::WriteError& error) {
    report.awaitingCommit = false;
    if (!error)
        return report;
    FileReport failed = FailedFile(name, error.reason);
    failed.regular = report.regular;
    failed.note = report.noteIfNotReplaced;
    return failed;
}

std::string ZeroByteReason(std::uint64_t offset, bool partlyWritten) {
    return "holds a zero byte at offset " + std::to_string(offset) +
           (partlyWritten ? "; output stops before it" : "; not converted");
}

namespace {

constexpr std::size_t kChunk = 256u << 10;

// Reads up to `size` bytes, retrying interruptions; returns the count (0 at the end) or -1.
// With `at` set, from there (which moves on) rather than from the file's offset.
ssize_t ReadSome(int fd, unsigned char* data, std::size_t size, off_t* at = nullptr) {
    for (;;) {
        const ssize_t got = at ? ::pread(fd, data, size, *at) : ::read(fd, data, size);
        if (got >= 0 && at)
            *at += got;
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// The first pass over a large file that changes (whether it changes at all, holds a zero byte or
// a comment that keeps lines) runs on a thread of its own while the lines are listed; the rows or
// the diff text wait for its verdict before any is written.
class ScanVerdict {
  public:
    void Give(FileReport report, std::exception_ptr error = nullptr) {
        std::lock_guard lock(mutex_);
        report_ = std::move(report);
        error_ = error;
        given_ = true;
        givenChanged_.notify_all();
    }
    bool Given() {
        std::lock_guard lock(mutex_);
        return given_;
    }
    const FileReport& Wait() {
        std::unique_lock lock(mutex_);
        givenChanged_.wait(lock, [&] { return given_; });
        return report_;
    }
    // Whether the listing stands: the whole file was read, with no zero byte in it and no
    // comment that would keep lines.
    bool Clears() { return !Wait().failed && !report_.mayHoldExceptions && !error_; }
    std::exception_ptr error() const { return error_; }

  private:
    std::mutex mutex_;
    std::condition_variable givenChanged_;
    bool given_ = false;
    FileReport report_;
    std::exception_ptr error_;
};

// What the listing holds back, at most, before it waits for the verdict.
constexpr std::size_t kHeldForVerdict = 8u << 20;

class FileConverter {
  public:
    // `readAt`: read from there with pread, leaving the file's offset alone (null: read on from
    // the offset). `verdict`: the rows or diff text wait for it.
    FileConverter(const FileTask& task, int fd, bool regular,
                  const safe::ExpectedFile* expected = nullptr, off_t* readAt = nullptr,
                  ScanVerdict* verdict = nullptr)
        : task_(task),
          fd_(fd),
          regular_(regular),
          expected_(expected),
          readAt_(readAt),
          verdict_(verdict),
          converter_(task.options),
          input_(new unsigned char[kChunk]),
          output_(new unsigned char[converter_.MaxFeedOutput(kChunk)]),
          outputRoom_(converter_.MaxFeedOutput(kChunk)) {
        const bool check = task.mode == OutputMode::Check && task.listChanges;
        const bool rows = check && task.format != FindingFormat::Names;
        if (task.mode == OutputMode::Diff || check) {
            listing_ = std::make_unique<ChangeListing>(
                task.mode == OutputMode::Diff ? ChangeListing::Output::Diff
                : rows                        ? ChangeListing::Output::Rows
                                              : ChangeListing::Output::CountOnly,
                task.format, task.name, task.options, task.notes);
            listing_->LookFor(task.unfixable, nullptr);
        } else if (task.mode == OutputMode::Check && task.unfixable.Any()) {
            unfixable_.emplace(task.unfixable, task.options);
        }
    }

    FileReport Run() {
        // A verdict to wait for already tells of a zero byte anywhere.
        if ((task_.mode == OutputMode::StandardOutput || task_.mode == OutputMode::Diff) &&
            !verdict_) {
            if (regular_ ? !CheckWholeFile() : !HoldTheStart())
                return report_;
        }
        if (task_.mode == OutputMode::InPlace) {
            writer_.AllowOwnerChange(task_.allowOwnerChange);
            if (safe::WriteError error = writer_.Open(task_.name, expected_)) {
                return FailedFile(task_.name, error.reason);
            }
            report_.links = writer_.linkCount();
        }
        while (!ended_) {
            const ssize_t got = ReadSome(fd_, input_.get(), kChunk, readAt_);
            if (got < 0)
                return FailedWith(std::strerror(errno));
            ended_ = got == 0;
            Count(static_cast<std::size_t>(got));
            std::size_t length = static_cast<std::size_t>(got);
            if (task_.lookForExceptions && !report_.mayHoldExceptions)
                LookForExceptions(input_.get(), length);
            const void* zero = std::memchr(input_.get(), 0, length);
            if (zero)
                length = static_cast<const unsigned char*>(zero) - input_.get();
            if (unfixable_) {
                unfixable_->Feed(input_.get(), length);
                unfixable_->Found().clear();  // counted, not listed
            }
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
            } else if (safe::WriteError error = CommitReplacement(task_, writer_, report_)) {
                return FailedWith(error.reason);
            }
        }
        return report_;
    }

  private:
    // Whether the words of a comment that keeps lines stand in the text read so far: each chunk,
    // and across its start the last bytes of the chunk before.
    void LookForExceptions(const unsigned char* data, std::size_t size) {
        constexpr std::size_t kAcross = 32;  // longer than any marker's words
        const auto* text = reinterpret_cast<const char*>(data);
        lastBytes_.append(text, std::min(size, kAcross));
        if (MayHoldInlineException(lastBytes_) ||
            MayHoldInlineException(std::string_view(text, size))) {
            report_.mayHoldExceptions = true;
            return;
        }
        lastBytes_.assign(size >= kAcross ? text + size - kAcross : text, std::min(size, kAcross));
    }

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
                return FailZeroByte(ZeroByteReason(static_cast<std::uint64_t>(offset), false));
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
                return FailZeroByte(ZeroByteReason(static_cast<std::uint64_t>(offset), false));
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
            FailZeroByte(ZeroByteReason(consumed_, true));
            return report_;
        }
        writer_.Abandon();
        FailZeroByte(ZeroByteReason(consumed_, false));
        return report_;
    }

    bool FailZeroByte(const std::string& reason) {
        Fail(reason);
        report_.zeroByte = true;
        return false;
    }

    // With a listing, each piece of the source is matched against its conversion straight
    // away, while both are in the cache; the listing also tells whether anything changed.
    bool Convert(const unsigned char* data, std::size_t size) {
        if (task_.mode != OutputMode::StandardOutput && !listing_) {
            if (task_.mode == OutputMode::Check && detector_.changed())
                return true;
            detector_.Input(data, size);
        }
        for (std::size_t at = 0; at < size;) {
            const std::size_t length = std::min(kChunk, size - at);
            MakeRoom(converter_.MaxFeedOutput(length));
            if (!Emit(converter_.Feed(data + at, length, output_.get()), data + at, length))
                return false;
            at += length;
        }
        return true;
    }

    bool Finish() {
        if (unfixable_) {
            unfixable_->Finish();
            unfixable_->Found().clear();
            report_.unfixableLines = unfixable_->linesFound();
        }
        if (task_.mode == OutputMode::Check && !listing_ && detector_.changed()) {
            report_.changed = true;
            return true;
        }
        MakeRoom(converter_.MaxFinishOutput());
        if (!Emit(converter_.Finish(output_.get())))
            return false;
        if (listing_) {
            listing_->Finish();
            report_.changed = listing_->changedLines() != 0;
            report_.changedLines = listing_->changedLines();
            report_.unfixableLines = listing_->unfixableLines();
            return Flush(true);
        }
        if (task_.mode != OutputMode::StandardOutput)
            report_.changed = detector_.Finish();
        return true;
    }

    // Trimming may hold blanks across chunks, so the room a feed asks for can grow.
    void MakeRoom(std::size_t size) {
        if (size > outputRoom_) {
            output_.reset(new unsigned char[size]);
            outputRoom_ = size;
        }
    }

    // Rows and diff text go out as they are ready, so they are not held for the whole file; with
    // a verdict to wait for, only once it clears them (false, and nothing written, if it does
    // not), and a limited amount held until then.
    bool Flush(bool last = false) {
        std::string& pending = listing_->Pending();
        if (pending.empty())
            return true;
        if (verdict_ && !cleared_) {
            if (!last && pending.size() < kHeldForVerdict && !verdict_->Given())
                return true;
            if (!verdict_->Clears())
                return false;
            cleared_ = true;
        }
        const bool put = task_.output->Put(reinterpret_cast<const unsigned char*>(pending.data()),
                                           pending.size());
        pending.clear();
        if (!put)
            report_.failed = report_.outputFailed = true;
        return put;
    }

    // The `size` converted bytes in output_, and the source bytes they were converted from
    // (none when the conversion finishes).
    bool Emit(std::size_t size, const unsigned char* source = nullptr, std::size_t sourceSize = 0) {
        switch (task_.mode) {
            case OutputMode::Check:
            case OutputMode::Diff:
                if (listing_) {
                    listing_->Take(source, sourceSize, output_.get(), size);
                    return Flush();
                }
                detector_.Output(output_.get(), size);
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
        report_ = FailedFile(task_.name, reason);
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
    off_t* readAt_;
    ScanVerdict* verdict_;
    bool cleared_ = false;  // the verdict came, and clears what is listed
    TextPipeline converter_;
    std::unique_ptr<unsigned char[]> input_;  // left uninitialised: reused for every chunk
    std::unique_ptr<unsigned char[]> output_;
    std::size_t outputRoom_;
    ChangeDetector detector_;
    std::unique_ptr<ChangeListing> listing_;
    std::optional<UnfixableScan> unfixable_;  // Check without a listing: only counted
    std::string lastBytes_;                   // LookForExceptions: the end of the last chunk
    safe::AtomicFileWriter writer_;
    std::uint64_t consumed_ = 0;
    bool ended_ = false;  // a terminal may give more after its end of input: never read on
    FileReport report_;
};

// The first `most` bytes of the regular file `fd` (fewer when it is shorter; none when it cannot
// be read, which the conversion then reports).
std::string ReadStart(int fd, const struct stat& status, std::size_t most) {
    std::string start;
    if (!ReadFileStart(
            fd, std::min<std::uint64_t>(most, static_cast<std::uint64_t>(status.st_size)), start))
        start.clear();
    return start;
}

// What the open regular file's own bytes decide before it is converted: whether tabs are syntax
// in it (a name without an extension is a make file by its first line), the width its
// indentation was made with, and its grammar. False when it is left alone; `report.note` says
// why, as it does for what was decided.
bool DecideFromContent(FileTask& task, int fd, const struct stat& status, Language& language,
                       FileReport& report) {
    std::string firstLine;
    if (file_kinds::FirstLineMatters(task.name)) {
        firstLine = ReadStart(fd, status, 512);
        firstLine.resize(std::min(firstLine.find_first_of("\r\n"), firstLine.size()));
    }
    if (task.keepIndentationWhereTabsMatter && !task.options.keepIndentation &&
        file_kinds::TabsAreSyntax(task.name, firstLine)) {
        task.options.keepIndentation = true;
        task.notes.indent.clear();
        report.note =
            "tabs are syntax here; indentation left as it is (--no-default-excludes converts it)";
    }
    if (task.keepIndentationWhereTabsMatter && !task.options.keepIndentation &&
        task.options.conversion.direction == SpacesToTabs && file_kinds::TabsForbidden(task.name)) {
        task.options.keepIndentation = true;
        task.notes.indent.clear();
        report.note =
            "YAML allows no tab in indentation; indentation left as it is "
            "(--no-default-excludes converts it)";
    }
    if (task.inferWidth && !task.options.keepIndentation) {
        // The first megabytes hold enough lines to tell.
        constexpr std::size_t kSample = 4u << 20;
        const InferredUnit unit = InferIndentUnit(ReadStart(fd, status, kSample));
        if (unit.outcome == InferredUnit::Outcome::Unclear) {
            report.note = unit.why;
            return false;
        }
        if (unit.outcome == InferredUnit::Outcome::Inferred) {
            task.options.conversion.tabWidth = static_cast<std::uint8_t>(unit.width);
            report.note =
                "tab width " + std::to_string(unit.width) + " inferred from its indentation";
        }
    }
    language = task.mode != OutputMode::StandardOutput ? LanguageFor(task.name, firstLine)
                                                       : Language::None;
    return true;
}

FileReport ConvertOpened(const FileTask& task, int fd, const struct stat& status,
                         bool standardInput, Language language);

}  // namespace

FileReport ConvertFile(const FileTask& task) {
    const bool standardInput = task.name == "-" && !task.listed;
    int fd = 0;
    FileReport report;
    struct stat status;
    if (task.listed) {
        const OpenedFile opened = OpenListedFile(*task.listed);
        if (opened.changed) {
            report.passedOver = kChangedSinceListed;
            return report;
        }
        if (opened.fd < 0)
            return FailedFile(task.name, std::strerror(opened.error));
        fd = opened.fd;
        status = opened.status;
    } else {
        if (!standardInput) {
            // Only standard output waits for a FIFO's writer, as any reader of a stream does; the
            // other modes look at files, and must not hang on one that nobody writes.
            const bool wait = task.mode == OutputMode::StandardOutput;
            fd = ::open(task.name.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOCTTY | (wait ? 0 : O_NONBLOCK));
            if (fd < 0)
                return FailedFile(task.name, std::strerror(errno));
            if (!wait)
                ::fcntl(fd, F_SETFL, 0);  // a FIFO's writer, if it has one, is waited for
        }
        if (::fstat(fd, &status) != 0) {
            report = FailedFile(task.name, std::strerror(errno));
            if (!standardInput)
                ::close(fd);
            return report;
        }
    }
    if (S_ISREG(status.st_mode) && !standardInput) {
        FileTask decided = task;
        Language language = Language::None;
        FileReport said;
        if (!DecideFromContent(decided, fd, status, language, said)) {
            ::close(fd);
            said.regular = true;
            return said;
        }
        report = ConvertOpened(decided, fd, status, standardInput, language);
        if (report.awaitingCommit)
            report.noteIfNotReplaced = said.note;
        if (!said.note.empty())
            report.note = report.note.empty() ? said.note : said.note + "; " + report.note;
    } else {
        report = ConvertOpened(task, fd, status, standardInput, Language::None);
    }
    if (!standardInput)
        ::close(fd);
    return report;
}

namespace {

// --check with its count or rows, and --diff, of a regular file large enough to share: the
// first pass (which decides whether the file changes, and is the lines' listing to be
// trusted) and the listing both read the whole file; they run at once.
bool ListsBesideScan(const FileTask& task, const struct stat& status) {
    const bool listing =
        task.mode == OutputMode::Diff || (task.mode == OutputMode::Check && task.listChanges);
    return listing && task.split.threads >= 2 &&
           static_cast<std::uint64_t>(status.st_size) >= task.split.minimumSize;
}

// The listing of the regular file `fd` (read from its start), with the first pass `quick`
// beside it on a helper thread, whose report goes to `scanned`. Returns the listing's report,
// which stands only as far as `scanned` lets it (when the file changes as a whole text).
FileReport ListBesideScan(const FileTask& task, int fd, const FileTask& quick,
                          FileReport& scanned) {
    ScanVerdict verdict;
    off_t scanAt = 0;
    std::jthread scan = helperthreads::StartOrRunNow([&] {
        try {
            verdict.Give(FileConverter(quick, fd, true, nullptr, &scanAt).Run());
        } catch (...) {
            verdict.Give(FailedFile(quick.name, "out of memory"), std::current_exception());
        }
    });
    FileReport listed = ::lseek(fd, 0, SEEK_SET) != 0
                            ? FailedFile(task.name, std::strerror(errno))
                            : FileConverter(task, fd, true, nullptr, nullptr, &verdict).Run();
    scanned = verdict.Wait();
    if (scan.joinable())
        scan.join();
    if (verdict.error())
        std::rethrow_exception(verdict.error());
    return listed;
}

FileReport ConvertOpened(const FileTask& task, int fd, const struct stat& status,
                         bool standardInput, Language language) {
    FileReport report;
    struct stat output;
    if (S_ISDIR(status.st_mode)) {
        report = FailedFile(task.name, std::strerror(EISDIR));
    } else if (!S_ISREG(status.st_mode) && task.mode == OutputMode::InPlace) {
        report = FailedFile(task.name, "Not a regular file");
    } else if ((task.mode == OutputMode::StandardOutput || task.mode == OutputMode::Diff) &&
               S_ISREG(status.st_mode) && ::fstat(STDOUT_FILENO, &output) == 0 &&
               S_ISREG(output.st_mode) && output.st_dev == status.st_dev &&
               output.st_ino == status.st_ino) {
        // Its own output would be read back as input, growing it until the disk is full.
        report = FailedFile(task.name, "input file is output file");
    } else if (language != Language::None || (task.mode != OutputMode::StandardOutput &&
                                              S_ISREG(status.st_mode) && !standardInput)) {
        // A source file's literals, and any file's comments that keep lines as they are, are
        // looked for only once a plain pass has shown that the file would change.
        const bool someLines = task.changedLines && !task.changedLines->wholeFile;
        FileTask quick = task;
        quick.mode = OutputMode::Check;
        quick.listChanges = false;
        quick.lookForExceptions = language == Language::None && !someLines;
        std::optional<FileReport> listed;
        if (language == Language::None && !someLines && ListsBesideScan(task, status)) {
            listed = ListingMayBeShared(task)
                         ? ListShared(task, fd, static_cast<std::uint64_t>(status.st_size), report)
                         : ListBesideScan(task, fd, quick, report);
        } else {
            report = FileConverter(quick, fd, true).Run();
        }
        if (listed && !report.failed && (report.changed || report.unfixableLines) &&
            !report.mayHoldExceptions) {
            report = *listed;
        } else if (!report.failed && (report.changed || report.unfixableLines)) {
            // A text that is no source code and holds no exception streams as any other.
            const bool whole =
                language == Language::None && !someLines && !report.mayHoldExceptions;
            if (std::optional<FileReport> guarded =
                    whole ? std::nullopt : ConvertGuardingLiterals(task, fd, status, language)) {
                report = *guarded;
            } else if (task.mode != OutputMode::Check || task.listChanges) {
                // Too large to hold, and no literal spans lines: the plain conversion, as for
                // any other file.
                safe::ExpectedFile expected = safe::ExpectedFile::ReadFrom(status);
                expected.descriptor = fd;
                report = ::lseek(fd, 0, SEEK_SET) != 0
                             ? FailedFile(task.name, std::strerror(errno))
                             : FileConverter(task, fd, true,
                                             task.mode == OutputMode::InPlace ? &expected : nullptr)
                                   .Run();
            }
        }
        report.regular = true;
    } else if (task.mode == OutputMode::InPlace) {
        // First only decide whether anything changes: an unchanged file (or one that cannot be
        // converted) gets no temporary file, so its folder is not even written to.
        FileTask check = task;
        check.mode = OutputMode::Check;
        check.listChanges = false;  // rows and counts are --check's, never -i's
        report = FileConverter(check, fd, true).Run();
        if (!report.failed && report.changed) {
            if (::lseek(fd, 0, SEEK_SET) != 0) {
                report = FailedFile(task.name, std::strerror(errno));
            } else {
                safe::ExpectedFile expected = safe::ExpectedFile::ReadFrom(status);
                expected.descriptor = fd;  // the writer copies from it rather than open it again
                report = FileConverter(task, fd, true, &expected).Run();
            }
        }
    } else if (task.mode == OutputMode::Check && task.listChanges && S_ISREG(status.st_mode) &&
               !standardInput) {
        // Most files of a project do not change: matching the converted bytes against the file
        // costs far less than pairing its lines, which is done only for a file that changes.
        // The first pass also reads to the end for a zero byte, so no row is ever written for a
        // file that is then refused.
        FileTask quick = task;
        quick.listChanges = false;
        report = FileConverter(quick, fd, true).Run();
        if (!report.failed && (report.changed || report.unfixableLines)) {
            if (::lseek(fd, 0, SEEK_SET) != 0)
                report = FailedFile(task.name, std::strerror(errno));
            else
                report = FileConverter(task, fd, true).Run();
        }
        report.regular = true;
    } else if (const auto from = SplitFrom(task, fd, status)) {
        report = ConvertShared(task, fd, *from, static_cast<std::uint64_t>(status.st_size) - *from);
        report.regular = !standardInput;
    } else {
        report = FileConverter(task, fd, S_ISREG(status.st_mode)).Run();
        report.regular = S_ISREG(status.st_mode) && !standardInput;
    }
    return report;
}

}  // namespace

}  // namespace cli
