// One file's conversion, read in chunks into one reused buffer (touching fresh memory for a
// whole file costs more than reading it twice), fed to the StreamConverter, and handed on:
// - to standard output: a regular file is first searched whole for a zero byte, so that a file
//   that cannot be converted faithfully gets nothing written; a pipe is held up to a limit for
//   the same reason, and beyond it stops at a zero byte with an error;
// - --in-place: written to a safe::AtomicFileWriter, committed only when the text changed and no
//   zero byte turned up; anything else abandons the replacement and leaves the file as it was;
// - --check: only matched against the source; the search for a zero byte goes on to the end;
//   when lines are counted or listed, line by line (ChangeListing);
// - --diff: as for standard output, then line by line into a unified diff on the output;
// - a source file with a grammar, in any of the last three, once it is known to change: whole,
//   with the lines inside its literals kept (ConvertGuardingLiterals).
// A large regular file to standard output is shared by threads instead (SplitConversion): the
// search for a zero byte in parts, then line-aligned chunks converted at once, written in order.
#include "cli/FileConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "cli/ChangeDetector.h"
#include "cli/FileKinds.h"
#include "cli/Findings.h"
#include "cli/GuardedConversion.h"
#include "cli/IndentUnit.h"
#include "cli/InlineExceptions.h"
#include "engine/TextPipeline.h"
#include "posix/SafeReplace.h"
#include "threads/HelperThreads.h"

using engine::ByteOrderMark;
using engine::HygieneOptions;
using engine::SpacesToTabs;
using engine::TextOptions;
using engine::TextPipeline;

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
        if (task_.mode == OutputMode::StandardOutput || task_.mode == OutputMode::Diff) {
            if (regular_ ? !CheckWholeFile() : !HoldTheStart())
                return report_;
        }
        if (task_.mode == OutputMode::InPlace) {
            writer_.AllowOwnerChange(task_.allowOwnerChange);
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
            } else if (safe::WriteError error = writer_.Commit()) {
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
        if (task_.mode != OutputMode::StandardOutput)
            report_.changed = detector_.Finish();
        if (listing_) {
            listing_->Finish();
            report_.changedLines = listing_->changedLines();
            report_.unfixableLines = listing_->unfixableLines();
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
    std::optional<UnfixableScan> unfixable_;  // Check without a listing: only counted
    std::string lastBytes_;                   // LookForExceptions: the end of the last chunk
    safe::AtomicFileWriter writer_;
    std::uint64_t consumed_ = 0;
    bool ended_ = false;  // a terminal may give more after its end of input: never read on
    FileReport report_;
};

// Reads up to `size` bytes at `at`, retrying interruptions and short reads: fewer than `size`
// only at the end of the file. Returns the count or -1.
ssize_t ReadAt(const FileSplit& split, int fd, unsigned char* data, std::size_t size,
               std::uint64_t at) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t now = split.pread(fd, data + got, size - got, static_cast<off_t>(at + got));
        if (now < 0 && errno == EINTR)
            continue;
        if (now < 0)
            return -1;
        if (now == 0)
            break;
        got += static_cast<std::size_t>(now);
    }
    return static_cast<ssize_t>(got);
}

// A regular file to standard output, shared by threads. First each thread searches its share of
// the file for a zero byte (nothing is written for a file holding one). Then the text is cut
// into chunks at line ends: chunk k nominally holds bytes [k*C, (k+1)*C) from where reading
// starts, but it begins right after the first line end at or past byte k*C - 1 and ends right
// after the first line end at or past byte (k+1)*C - 1, or at the end of the file. So a line
// belongs whole to the chunk its start lies in, however many chunks it spans (a chunk that it
// covers whole is empty), and every byte to exactly one chunk. Each thread takes the next chunk
// not yet taken, converts it with a converter of its own, and its bytes go out in chunk order.
// Taking chunks as they come, rather than every n-th, keeps the others going while one thread
// waits for a core that other programs use.
//
// Why that gives the bytes of one pass: right after a line end every stage is in the state it
// starts in. The column counter is back at 1, no segment of spaces is open and no stripped run
// goes on (a line end is neither a space nor a tab), the last byte written is the line end and
// not a tab, an indentation starts with no columns waiting, and line hygiene holds no blanks. A
// converter that ended any chunk is therefore in the state one pass would have at the start of
// any other. One exception is a CR that hygiene holds until it knows whether an LF
// follows: with hygiene only an LF ends a chunk. The others (line ends or blank lines held until
// text follows, a byte order mark) keep a file from being shared at all (SplitFrom). Without
// hygiene a CR does as well (CR and LF each start the count again, so CR LF may even be cut between
// its two bytes).
class SplitConversion {
  public:
    SplitConversion(const FileTask& task, int fd, std::uint64_t base, std::uint64_t size)
        : task_(task),
          fd_(fd),
          base_(base),
          size_(size),
          chunk_(std::max<std::size_t>(task.split.chunk, 1)),
          inputRoom_(chunk_ + 1),
          lineFeedOnly_(task.options.hygiene.Any()) {}

    FileReport Run() {
        const unsigned threads = std::max(1u, task_.split.threads);
        for (unsigned t = 0; t < threads; ++t)
            workers_.push_back(std::make_unique<Worker>(task_.options, inputRoom_));
        scans_.resize(threads);
        firstFinding_ = threads;
        helperthreads::RunOnThreads(threads, [this](unsigned t, unsigned n) { Scan(t, n); });
        for (const ScanFinding& found : scans_) {
            if (found.error != 0)
                return Failure(task_.name, std::strerror(found.error));
            if (found.zero) {
                FileReport report = Failure(task_.name, ZeroByteReason(found.offset, false));
                report.zeroByte = true;
                return report;
            }
        }
        if (task_.split.beforeConverting)
            task_.split.beforeConverting();
        helperthreads::RunOnThreads(
            threads, [this](unsigned t, unsigned) { Guarded([&] { ConvertChunks(t); }); });
        if (task_.name == "-")
            ::lseek(fd_, static_cast<off_t>(base_ + writtenTo_), SEEK_SET);  // as reading leaves it
        switch (end_.kind) {
            case End::Text:
                return {};
            case End::Open:  // every run ends in a chunk that ends the text or the output
                return Failure(task_.name, std::strerror(EIO));
            case End::ZeroByte: {
                FileReport report = Failure(task_.name, ZeroByteReason(end_.offset, true));
                report.zeroByte = true;
                return report;
            }
            case End::ReadError:
                return Failure(task_.name, std::strerror(end_.error));
            case End::Changed:
                return Failure(task_.name, "changed while it was read; output stops at offset " +
                                               std::to_string(end_.offset));
            case End::OutputFailed:
                break;
        }
        FileReport report;
        report.failed = report.outputFailed = true;
        return report;
    }

  private:
    enum class End { Open, Text, ZeroByte, ReadError, OutputFailed, Changed };

    // Converted bytes of one chunk, held until the chunks before it are written.
    struct Slot {
        std::unique_ptr<unsigned char[]> bytes;  // left uninitialised: reused for every chunk
        std::size_t room = 0;
        std::size_t used = 0;
        bool queued = false;  // waits for its turn (guarded by mutex_)
    };

    // One thread's own converter and buffers. With two slots a thread goes on to its next
    // chunk while the last one waits for its turn, so it rarely has to wait.
    struct Worker {
        Worker(const TextOptions& options, std::size_t inputRoom)
            : converter(options), input(new unsigned char[inputRoom]) {
            const std::size_t room =
                converter.MaxFeedOutput(inputRoom) + converter.MaxFinishOutput();
            for (Slot& each : slots) {
                each.bytes.reset(new unsigned char[room]);
                each.room = room;
            }
        }
        TextPipeline converter;
        std::unique_ptr<unsigned char[]> input;  // left uninitialised: reused for every read
        Slot slots[2];
        Slot* slot = nullptr;     // the one the current chunk fills
        bool writing = false;     // the current chunk outgrew its slot and writes straight out
        bool begins = false;      // the current chunk holds the start of a line
        std::uint64_t start = 0;  // where it begins
    };

    struct ScanFinding {
        bool zero = false;
        std::uint64_t offset = 0;
        int error = 0;
    };

    struct Ending {
        End kind = End::Open;
        std::uint64_t offset = 0;  // where the chunk's text ends
        int error = 0;
    };

    // A converted chunk waiting for its turn.
    struct Queued {
        Slot* slot;
        bool begins;
        std::uint64_t start;
        Ending ending;
    };

    // Memory that cannot be had ends the conversion as an error rather than the process.
    template <typename Work>
    void Guarded(Work work) {
        try {
            work();
        } catch (const std::bad_alloc&) {
            Stop({End::ReadError, 0, ENOMEM});
        }
    }

    // Thread t of n searches its share of the file for a zero byte; the last share runs on to
    // wherever the file ends. A share stops once an earlier one has found something: only the
    // first finding is told.
    void Scan(unsigned t, unsigned n) {
        unsigned char* const buffer = workers_[t]->input.get();
        const std::uint64_t from = size_ / n * t;
        const std::uint64_t to =
            t + 1 == n ? std::numeric_limits<std::uint64_t>::max() : size_ / n * (t + 1);
        for (std::uint64_t at = from; at < to && firstFinding_.load() > t;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(inputRoom_, to - at));
            const ssize_t got = ReadAt(task_.split, fd_, buffer, want, base_ + at);
            if (got < 0) {
                scans_[t].error = errno;
                return Found(t);
            }
            if (const void* zero = std::memchr(buffer, 0, static_cast<std::size_t>(got))) {
                scans_[t].zero = true;
                scans_[t].offset = at + static_cast<std::uint64_t>(
                                            static_cast<const unsigned char*>(zero) - buffer);
                return Found(t);
            }
            if (static_cast<std::size_t>(got) < want)
                return;
            at += static_cast<std::uint64_t>(got);
        }
    }

    void Found(unsigned t) {
        unsigned first = firstFinding_.load();
        while (t < first && !firstFinding_.compare_exchange_weak(first, t)) {
        }
    }

    bool IsCut(unsigned char byte) const {
        return byte == '\n' || (byte == '\r' && !lineFeedOnly_);
    }

    // The index of the first byte that ends a chunk, or `size` when there is none.
    std::size_t FirstCut(const unsigned char* data, std::size_t size) const {
        const void* lineFeed = std::memchr(data, '\n', size);
        std::size_t cut =
            lineFeed ? static_cast<std::size_t>(static_cast<const unsigned char*>(lineFeed) - data)
                     : size;
        if (!lineFeedOnly_) {
            if (const void* cr = std::memchr(data, '\r', cut))
                cut = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data);
        }
        return cut;
    }

    void ConvertChunks(unsigned t) {
        Worker& worker = *workers_[t];
        while (TakeSlot(worker)) {
            const std::uint64_t k = nextChunk_.fetch_add(1);
            // Past a chunk that ended the text there is nothing left to take.
            if (k > lastChunk_.load() || !ConvertChunk(k, worker))
                return;
        }
    }

    // Converts chunk k and writes it in its turn; false when it ended the text or the output.
    bool ConvertChunk(std::uint64_t k, Worker& worker) {
        worker.begins = false;
        unsigned char* const input = worker.input.get();
        // Chunk 0 starts at the start; any other one reads from the byte before its nominal
        // start, to see whether a line ends right there.
        const std::uint64_t readAt = k == 0 ? 0 : k * chunk_ - 1;
        std::size_t want = k == 0 ? chunk_ : chunk_ + 1;
        ssize_t got = ReadAt(task_.split, fd_, input, want, base_ + readAt);
        if (got < 0)
            return EndChunk(k, worker, End::ReadError, readAt, errno);
        std::size_t from = 0;
        if (k != 0) {
            const std::size_t cut =
                FirstCut(input, std::min(static_cast<std::size_t>(got), chunk_));
            if (cut == std::min(static_cast<std::size_t>(got), chunk_)) {
                // A line that starts in an earlier chunk covers this one: that chunk's thread
                // converts it to its end.
                return EndChunk(k, worker,
                                static_cast<std::size_t>(got) < want ? End::Text : End::Open, 0, 0);
            }
            from = cut + 1;
        }
        worker.begins = true;
        worker.start = readAt + from;
        std::uint64_t at = worker.start;  // where input[from] lies
        std::size_t length = static_cast<std::size_t>(got) - from;
        bool atEnd = static_cast<std::size_t>(got) < want;
        bool cutFound = length != 0 && IsCut(input[from + length - 1]);
        for (bool firstTail = true;;) {
            const unsigned char* const data = input + from;
            if (const void* zero = std::memchr(data, 0, length)) {
                const auto before =
                    static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data);
                // The text before the zero byte is converted to its end, as a whole text.
                if (!Convert(k, worker, data, before) || !FinishText(k, worker))
                    return false;
                return EndChunk(k, worker, End::ZeroByte, at + before, 0);
            }
            if (!Convert(k, worker, data, length))
                return false;
            at += length;
            if (cutFound)
                return EndChunk(k, worker, End::Open, at, 0);
            if (atEnd) {
                if (!FinishText(k, worker))
                    return false;
                return EndChunk(k, worker, End::Text, at, 0);
            }
            // The last line goes on past the chunk: read on to its end, a little at first.
            want = firstTail ? std::min<std::size_t>(inputRoom_, 1024) : inputRoom_;
            firstTail = false;
            got = ReadAt(task_.split, fd_, input, want, base_ + at);
            if (got < 0)
                return EndChunk(k, worker, End::ReadError, at, errno);
            from = 0;
            length = static_cast<std::size_t>(got);
            atEnd = length < want;
            const std::size_t cut = FirstCut(input, length);
            cutFound = cut < length;
            if (cutFound)
                length = cut + 1;
        }
    }

    bool Convert(std::uint64_t k, Worker& worker, const unsigned char* data, std::size_t size) {
        if (task_.bytesRead)
            task_.bytesRead->fetch_add(size, std::memory_order_relaxed);
        if (!MakeRoom(k, worker, worker.converter.MaxFeedOutput(size)))
            return false;
        Slot& slot = *worker.slot;
        slot.used += worker.converter.Feed(data, size, slot.bytes.get() + slot.used);
        return true;
    }

    bool FinishText(std::uint64_t k, Worker& worker) {
        if (!MakeRoom(k, worker, worker.converter.MaxFinishOutput()))
            return false;
        Slot& slot = *worker.slot;
        slot.used += worker.converter.Finish(slot.bytes.get() + slot.used);
        return true;
    }

    // Waits until one of the thread's slots is free (not waiting for its turn).
    bool TakeSlot(Worker& worker) {
        std::unique_lock lock(mutex_);
        const auto free = [&] { return !worker.slots[0].queued || !worker.slots[1].queued; };
        if (!free())
            turnChanged_.wait(lock, [&] { return stopped_.load() || free(); });
        if (stopped_.load())
            return false;
        worker.slot = worker.slots[0].queued ? &worker.slots[1] : &worker.slots[0];
        worker.slot->used = 0;
        worker.writing = false;
        return true;
    }

    // A chunk whose bytes outgrow its slot (a line over many chunks, or trimming that holds a
    // long run of blanks) waits for its turn and writes what it has.
    bool MakeRoom(std::uint64_t k, Worker& worker, std::size_t size) {
        Slot& slot = *worker.slot;
        if (slot.room - slot.used >= size)
            return true;
        if (slot.used != 0) {
            if (!worker.writing && !TakeTurn(k, worker))
                return false;
            if (!task_.output->Put(slot.bytes.get(), slot.used)) {
                std::lock_guard lock(mutex_);
                writing_ = worker.writing = false;
                StopLocked({End::OutputFailed, 0, 0});
                return false;
            }
            slot.used = 0;
        }
        if (size > slot.room) {
            slot.bytes.reset(new unsigned char[size]);
            slot.room = size;
        }
        return true;
    }

    // Waits until the chunks before k are written and nobody writes, then writes chunk k's bytes
    // straight out until it ends.
    bool TakeTurn(std::uint64_t k, Worker& worker) {
        std::unique_lock lock(mutex_);
        turnChanged_.wait(lock, [&] { return stopped_.load() || (turn_ == k && !writing_); });
        if (stopped_.load())
            return false;
        if (!Continues(worker.begins, worker.start))
            return false;
        writing_ = worker.writing = true;
        return true;
    }

    // Chunk k is converted: its bytes go out in their turn, by whichever thread is there first.
    // False when no more chunks are wanted.
    bool EndChunk(std::uint64_t k, Worker& worker, End kind, std::uint64_t offset, int error) {
        const Ending ending{kind, offset, error};
        if (kind != End::Open) {
            std::uint64_t last = lastChunk_.load();
            while (k < last && !lastChunk_.compare_exchange_weak(last, k)) {
            }
        }
        Slot& slot = *worker.slot;
        if (worker.writing) {
            const bool put = slot.used == 0 || task_.output->Put(slot.bytes.get(), slot.used);
            std::unique_lock lock(mutex_);
            writing_ = worker.writing = false;
            if (put)
                Written(worker.begins, ending);
            else
                StopLocked({End::OutputFailed, 0, 0});
            Drain(lock);
            return kind == End::Open && !stopped_.load();
        }
        std::unique_lock lock(mutex_);
        if (stopped_.load())
            return false;
        slot.queued = true;
        queued_.emplace(k, Queued{&slot, worker.begins, worker.start, ending});
        Drain(lock);
        return kind == End::Open && !stopped_.load();
    }

    // Writes the queued chunks whose turn has come, unless another thread is writing (which then
    // writes them itself). Holds `lock` except while writing.
    void Drain(std::unique_lock<std::mutex>& lock) {
        while (!writing_ && !stopped_.load()) {
            const auto next = queued_.find(turn_);
            if (next == queued_.end())
                break;
            const Queued item = next->second;
            queued_.erase(next);
            if (!Continues(item.begins, item.start))
                break;
            writing_ = true;
            lock.unlock();
            const bool put =
                item.slot->used == 0 || task_.output->Put(item.slot->bytes.get(), item.slot->used);
            lock.lock();
            writing_ = false;
            item.slot->queued = false;
            if (!put) {
                StopLocked({End::OutputFailed, 0, 0});
                break;
            }
            Written(item.begins, item.ending);
        }
        turnChanged_.notify_all();
    }

    // A chunk that does not begin where the one before it ended means the file changed between
    // their reads: nothing more is written.
    bool Continues(bool begins, std::uint64_t start) {
        if (!begins || start == writtenTo_)
            return true;
        StopLocked({End::Changed, writtenTo_, 0});
        return false;
    }

    // The turn's chunk is written: the turn moves on, or the text has ended.
    void Written(bool begins, const Ending& ending) {
        if (begins)
            writtenTo_ = ending.offset;
        if (ending.kind == End::Open)
            ++turn_;
        else
            StopLocked(ending);
        turnChanged_.notify_all();
    }

    void Stop(const Ending& ending) {
        std::lock_guard lock(mutex_);
        StopLocked(ending);
    }

    void StopLocked(const Ending& ending) {
        if (!stopped_.load()) {
            stopped_ = true;
            end_ = ending;
        }
        turnChanged_.notify_all();
    }

    const FileTask& task_;
    int fd_;
    std::uint64_t base_;  // where reading starts (standard input may start further on)
    std::uint64_t size_;  // the size when the file was opened; the last part reads on past it
    std::size_t chunk_;
    std::size_t inputRoom_;
    bool lineFeedOnly_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<ScanFinding> scans_;  // by share; each written by its own thread
    std::atomic<unsigned> firstFinding_{0};
    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::uint64_t turn_ = 0;       // the chunk whose bytes go out next
    std::uint64_t writtenTo_ = 0;  // where the bytes written so far end in the file
    std::atomic<bool> stopped_{false};
    std::atomic<std::uint64_t> nextChunk_{0};  // the next chunk not yet taken by a thread
    std::atomic<std::uint64_t> lastChunk_{std::numeric_limits<std::uint64_t>::max()};
    bool writing_ = false;  // a thread is writing: only it writes until it is done
    std::map<std::uint64_t, Queued> queued_;  // by chunk
    Ending end_;
};

}  // namespace

namespace {

// Where a regular file to standard output starts when it is large enough to share among
// threads; nothing when one thread converts it.
std::optional<std::uint64_t> SplitFrom(const FileTask& task, int fd, const struct stat& status) {
    // A byte order mark to add or remove belongs to the text's start, which only one converter
    // sees. Line ends that may be the text's last, and blank lines that may be its end, are held
    // past a line end until text follows them: a chunk that ended there would lose them.
    const HygieneOptions& hygiene = task.options.hygiene;
    if (task.mode != OutputMode::StandardOutput || !S_ISREG(status.st_mode) ||
        task.split.threads < 2 || !task.output || hygiene.byteOrderMark != ByteOrderMark::Keep ||
        hygiene.removeFinalLineEnds || hygiene.dropBlankLinesAtEnd)
        return std::nullopt;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);  // standard input may not start at 0
    const auto from = static_cast<std::uint64_t>(std::max<off_t>(at, 0));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size < from || size - from < task.split.minimumSize)
        return std::nullopt;
    return from;
}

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
            return Failure(task.name, std::strerror(opened.error));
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
                return Failure(task.name, std::strerror(errno));
            if (!wait)
                ::fcntl(fd, F_SETFL, 0);  // a FIFO's writer, if it has one, is waited for
        }
        if (::fstat(fd, &status) != 0) {
            report = Failure(task.name, std::strerror(errno));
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

FileReport ConvertOpened(const FileTask& task, int fd, const struct stat& status,
                         bool standardInput, Language language) {
    FileReport report;
    struct stat output;
    if (S_ISDIR(status.st_mode)) {
        report = Failure(task.name, std::strerror(EISDIR));
    } else if (!S_ISREG(status.st_mode) && task.mode == OutputMode::InPlace) {
        report = Failure(task.name, "Not a regular file");
    } else if ((task.mode == OutputMode::StandardOutput || task.mode == OutputMode::Diff) &&
               S_ISREG(status.st_mode) && ::fstat(STDOUT_FILENO, &output) == 0 &&
               S_ISREG(output.st_mode) && output.st_dev == status.st_dev &&
               output.st_ino == status.st_ino) {
        // Its own output would be read back as input, growing it until the disk is full.
        report = Failure(task.name, "input file is output file");
    } else if (language != Language::None || (task.mode != OutputMode::StandardOutput &&
                                              S_ISREG(status.st_mode) && !standardInput)) {
        // A source file's literals, and any file's comments that keep lines as they are, are
        // looked for only once a plain pass has shown that the file would change.
        const bool someLines = task.changedLines && !task.changedLines->wholeFile;
        FileTask quick = task;
        quick.mode = OutputMode::Check;
        quick.listChanges = false;
        quick.lookForExceptions = language == Language::None && !someLines;
        report = FileConverter(quick, fd, true).Run();
        if (!report.failed && (report.changed || report.unfixableLines)) {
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
                             ? Failure(task.name, std::strerror(errno))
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
                report = Failure(task.name, std::strerror(errno));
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
                report = Failure(task.name, std::strerror(errno));
            else
                report = FileConverter(task, fd, true).Run();
        }
        report.regular = true;
    } else if (const auto from = SplitFrom(task, fd, status)) {
        report =
            SplitConversion(task, fd, *from, static_cast<std::uint64_t>(status.st_size) - *from)
                .Run();
        report.regular = !standardInput;
    } else {
        report = FileConverter(task, fd, S_ISREG(status.st_mode)).Run();
        report.regular = S_ISREG(status.st_mode) && !standardInput;
    }
    return report;
}

}  // namespace
