// A large regular file converted to standard output by several threads at once: each searches
// its share of the file for a zero byte, then takes line-aligned chunks as they come, converts
// them with a converter of its own, and the bytes go out strictly in the file's order, giving
// exactly what one pass would. The one-file conversion (FileConversion.cpp) hands a file here
// when SplitFrom says it may be shared.
#include "cli/SharedFileConversion.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/TextPipeline.h"
#include "threads/HelperThreads.h"

namespace cli {

using engine::ByteOrderMark;
using engine::HygieneOptions;
using engine::TextOptions;
using engine::TextPipeline;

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

namespace {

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
// follows: with hygiene only an LF ends a chunk. Another is the line ends and blank lines that
// hygiene holds until text follows them (they may be the text's last): a chunk hands them over
// when it ends, and they go out right before the next chunk that writes anything, or are dropped
// where the text ends. A byte order mark keeps a file from being shared at all (SplitFrom).
// Without hygiene a CR ends a chunk as well (CR and LF each start the count again, so CR LF may
// even be cut between its two bytes).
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
                return FailedFile(task_.name, std::strerror(found.error));
            if (found.zero) {
                FileReport report = FailedFile(task_.name, ZeroByteReason(found.offset, false));
                report.zeroByte = true;
                return report;
            }
        }
        if (task_.split.beforeConverting)
            task_.split.beforeConverting();
        helperthreads::RunOnThreads(
            threads, [this](unsigned t, unsigned n) { Guarded([&] { ConvertChunks(t, n); }); });
        if (task_.name == "-")
            ::lseek(fd_, static_cast<off_t>(base_ + writtenTo_), SEEK_SET);  // as reading leaves it
        switch (end_.kind) {
            case End::Text:
                return {};
            case End::Open:  // every run ends in a chunk that ends the text or the output
                return FailedFile(task_.name, std::strerror(EIO));
            case End::ZeroByte: {
                FileReport report = FailedFile(task_.name, ZeroByteReason(end_.offset, true));
                report.zeroByte = true;
                return report;
            }
            case End::ReadError:
                return FailedFile(task_.name, std::strerror(end_.error));
            case End::Changed:
                return FailedFile(task_.name, "changed while it was read; output stops at offset " +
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
        // Held at the chunk's end as perhaps the text's last: line ends, blank lines.
        std::string held;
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

    void ConvertChunks(unsigned t, unsigned n) {
        Worker& worker = *workers_[t];
        for (std::uint64_t mine = t; TakeSlot(worker); mine += n) {
            const std::uint64_t k = task_.split.chunksInRotation ? mine : nextChunk_.fetch_add(1);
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
            if (cutFound) {
                worker.converter.TakeHeldAtLineEnd(worker.slot->held);
                return EndChunk(k, worker, End::Open, at, 0);
            }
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
        worker.slot->held.clear();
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
            if (!PutInTurn(slot.bytes.get(), slot.used)) {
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
            const bool put = PutInTurn(slot.bytes.get(), slot.used);
            std::unique_lock lock(mutex_);
            writing_ = worker.writing = false;
            if (put)
                Written(worker.begins, ending, slot.held);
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
            const bool put = PutInTurn(item.slot->bytes.get(), item.slot->used);
            lock.lock();
            writing_ = false;
            if (put)
                Written(item.begins, item.ending, item.slot->held);
            item.slot->queued = false;
            if (!put) {
                StopLocked({End::OutputFailed, 0, 0});
                break;
            }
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

    // Bytes of the chunk whose turn it is, by the one thread writing: what earlier chunks held
    // goes out first, as text follows it.
    bool PutInTurn(const unsigned char* bytes, std::size_t size) {
        if (size == 0)
            return true;
        if (!carried_.empty()) {
            if (!task_.output->Put(reinterpret_cast<const unsigned char*>(carried_.data()),
                                   carried_.size()))
                return false;
            carried_.clear();
        }
        return task_.output->Put(bytes, size);
    }

    // The turn's chunk is written: what it held waits for the next chunk that writes anything;
    // the turn moves on, or the text has ended (and what is held goes with it).
    void Written(bool begins, const Ending& ending, const std::string& held) {
        carried_ += held;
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
    // Held by the chunks written so far and not yet followed by text; touched only by the thread
    // that writes, or under mutex_.
    std::string carried_;
    Ending end_;
};

}  // namespace

// Where a regular file to standard output starts when it is large enough to share among
// threads; nothing when one thread converts it.
std::optional<std::uint64_t> SplitFrom(const FileTask& task, int fd, const struct stat& status) {
    // A byte order mark to add or remove belongs to the text's start, which only one converter
    // sees.
    const HygieneOptions& hygiene = task.options.hygiene;
    if (task.mode != OutputMode::StandardOutput || !S_ISREG(status.st_mode) ||
        task.split.threads < 2 || !task.output || hygiene.byteOrderMark != ByteOrderMark::Keep)
        return std::nullopt;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);  // standard input may not start at 0
    const auto from = static_cast<std::uint64_t>(std::max<off_t>(at, 0));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size < from || size - from < task.split.minimumSize)
        return std::nullopt;
    return from;
}

FileReport ConvertShared(const FileTask& task, int fd, std::uint64_t base, std::uint64_t size) {
    return SplitConversion(task, fd, base, size).Run();
}

}  // namespace cli
