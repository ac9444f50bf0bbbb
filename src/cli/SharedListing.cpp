// The file is cut into chunks as SharedFileConversion.cpp cuts it, at LFs only: chunk k nominally
// holds bytes [k*C, (k+1)*C) (the last one runs on to the file's end), and its text starts right
// after the first LF at or past byte k*C - 1 and ends right after the first LF at or past byte
// (k+1)*C - 1, or at the file's end. Right after an LF a converter is in the state it starts in,
// and so is the pairing of lines (both sides are at a line end: the conversion keeps every line
// end where it is), so each chunk's text is converted and its differing lines found on their own.
//
// Each thread takes the next chunk not yet taken. What one pass learns in its first reading is
// learnt from the chunks' nominal bytes: a zero byte (the first one is told), a marker of a
// comment that keeps lines (searched with the 32 bytes before the chunk, longer than any marker),
// and, for rows, the line ends in them (a CR counts when the byte after it, which may be the next
// chunk's first, is no LF). Counting needs nothing more: the search goes along with the listing.
// Rows and diff text are written in the file's order and only once the whole file is known to be
// clear, so the search runs first, over every chunk; then the chunks are listed, each numbering
// its lines on from the line ends of the chunks before it and of its own bytes before its text,
// and their rows go out in turn. A diff's hunks run across chunks: each chunk's lines that differ
// and lines alike are kept as they were found, and in its turn told to the one UnifiedDiff, which
// takes lines alike in any pieces. Each thread holds what at most four chunks tell.
#include "cli/SharedListing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cli/DifferingLines.h"
#include "cli/Findings.h"
#include "cli/InlineExceptions.h"
#include "cli/SharedFileConversion.h"
#include "cli/UnifiedDiff.h"
#include "engine/TextPipeline.h"
#include "threads/HelperThreads.h"

namespace cli {

using engine::ByteOrderMark;
using engine::TextPipeline;

namespace {

constexpr std::size_t kAcross = 32;  // longer than any marker's words
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// The chunks whose rows or diff events a thread may hold while earlier ones wait for their turn.
constexpr std::size_t kSlots = 4;

// Where the text of a chunk starts: the line ends among its nominal bytes before that, and
// whether the last byte looked at so far is a CR (which an LF then joins).
struct StartSearch {
    std::uint64_t lineEnds = 0;
    bool lastCr = false;

    // The index just past the first LF in `bytes`, or kNone. Before the first LF every CR is a
    // line end of its own, but the one right before it.
    std::size_t Look(const unsigned char* bytes, std::size_t size) {
        const void* lf = std::memchr(bytes, '\n', size);
        const std::size_t upto =
            lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - bytes) : size;
        lineEnds += static_cast<std::uint64_t>(std::count(bytes, bytes + upto, '\r'));
        const bool crBefore = upto > 0 ? bytes[upto - 1] == '\r' : lastCr;
        if (!lf) {
            lastCr = crBefore;
            return kNone;
        }
        lineEnds += crBefore ? 0 : 1;  // CR LF is one line end, already counted
        return upto + 1;
    }
};

class SharedListing {
  public:
    SharedListing(const FileTask& task, int fd, std::uint64_t size)
        : task_(task),
          fd_(fd),
          chunk_(std::max<std::size_t>(task.split.chunk, 1)),
          room_(chunk_ + kAcross + 1),
          chunks_(std::max<std::uint64_t>(1, (size + chunk_ - 1) / chunk_)),
          diffing_(task.mode == OutputMode::Diff),
          writes_(diffing_ || task.format != FindingFormat::Names) {
        if (diffing_)
            diff_ = std::make_unique<UnifiedDiff>(task.name, pending_);
    }

    FileReport Run(FileReport& scanned) {
        const unsigned threads = std::max(1u, task_.split.threads);
        for (unsigned t = 0; t < threads; ++t)
            workers_.push_back(std::make_unique<Worker>(task_, room_, writes_));
        if (writes_) {
            lineEnds_.assign(chunks_, 0);
            RunPhase(Phase::Search);
            if (!Failed()) {
                std::uint64_t before = 0;  // each chunk's count becomes the lines before it
                for (std::uint64_t& ends : lineEnds_)
                    before += std::exchange(ends, before);
                // A comment that keeps lines sends the file to the guarded conversion: only
                // whether it changes at all is wanted.
                RunPhase(exception_ ? Phase::Count : Phase::Write);
                if (!exception_ && !Failed() && diffing_) {
                    diff_->Finish();
                    if (!PutPending())
                        outputFailed_ = true;
                }
            }
        } else {
            RunPhase(Phase::SearchAndCount);
        }
        if (thrown_)
            std::rethrow_exception(thrown_);
        if (error_ != 0) {
            scanned = FailedFile(task_.name, std::strerror(error_));
            return scanned;
        }
        if (zeroAt_ != kNoZero) {
            scanned = FailedFile(task_.name, ZeroByteReason(zeroAt_, false));
            scanned.zeroByte = true;
            return scanned;
        }
        std::uint64_t changed = 0;
        for (const auto& worker : workers_)
            changed += worker->listing.changedLines() + worker->diffChanged;
        scanned = FileReport();
        scanned.changed = changed != 0;
        scanned.mayHoldExceptions = exception_;
        FileReport listed;
        if (outputFailed_) {
            listed.failed = listed.outputFailed = true;
            return listed;
        }
        listed.changed = changed != 0;
        listed.changedLines = changed;
        return listed;
    }

  private:
    static constexpr std::uint64_t kNoZero = std::numeric_limits<std::uint64_t>::max();

    enum class Phase {
        Search,          // for rows and diffs: zero byte, marker, line ends; nothing listed
        SearchAndCount,  // the count: the search, and the changed lines counted
        Write,           // rows, or the diff, written in turn
        Count,           // only the changed lines counted
    };

    // What a chunk's lines tell the diff, in order: a pair of lines that differ, or lines alike
    // on both sides, their bytes one after the other in Slot::bytes.
    struct Event {
        std::size_t before;  // alike: the lines' size
        std::size_t after;
        bool pair;
    };

    // A chunk's rows, or its events, held until the chunks before it are written.
    struct Slot {
        std::string bytes;
        std::vector<Event> events;
        bool queued = false;  // waits for its turn (guarded by mutex_)
    };

    // One thread's own converter, listing and buffers.
    struct Worker {
        Worker(const FileTask& task, std::size_t room, bool rows)
            : options(task.options),
              converter(std::make_unique<TextPipeline>(task.options)),
              input(new unsigned char[room]),
              outputRoom(converter->MaxFeedOutput(room) + converter->MaxFinishOutput()),
              output(new unsigned char[outputRoom]),
              listing(rows && task.mode != OutputMode::Diff ? ChangeListing::Output::Rows
                                                            : ChangeListing::Output::CountOnly,
                      task.format, task.name, task.options, task.notes) {
            // Rows or a diff's lines pass from the listing to the slots and back, room and all:
            // set aside once, with room for most chunks, they are not grown and copied chunk
            // after chunk. Only the pages written are taken.
            if (!rows)
                return;
            for (Slot& slot : slots)
                slot.bytes.reserve(2 * room);
            listing.Pending().reserve(2 * room);
        }
        const engine::TextOptions& options;
        std::unique_ptr<TextPipeline> converter;  // replaced once it has finished a text
        bool finished = false;
        std::unique_ptr<unsigned char[]> input;  // left uninitialised: reused for every read
        std::size_t outputRoom;
        std::unique_ptr<unsigned char[]> output;
        ChangeListing listing;
        Slot slots[kSlots];
        // The diff: a chunk's lines that differ and lines alike, found by a listing of its own,
        // are told as events to `current` (a slot, or `scratch` when nothing is written).
        std::unique_ptr<DifferingLines> differing;
        std::uint64_t diffChanged = 0;
        Slot* current = nullptr;
        Slot scratch;
    };

    bool Failed() const { return error_ != 0 || zeroAt_ != kNoZero || stopped_; }

    void RunPhase(Phase phase) {
        next_ = 0;
        helperthreads::RunOnThreads(static_cast<unsigned>(workers_.size()),
                                    [&](unsigned t, unsigned) {
                                        try {
                                            TakeChunks(*workers_[t], phase);
                                        } catch (...) {
                                            std::lock_guard lock(mutex_);
                                            if (!thrown_)
                                                thrown_ = std::current_exception();
                                            StopLocked();
                                        }
                                    });
    }

    void TakeChunks(Worker& worker, Phase phase) {
        while (!stopped_) {
            Slot* slot = phase == Phase::Write ? FreeSlot(worker) : nullptr;
            if (phase == Phase::Write && !slot)
                return;
            worker.current = slot ? slot : &worker.scratch;
            const std::uint64_t k = next_.fetch_add(1);
            if (k >= chunks_)
                return;
            // Past a zero byte nothing more is wanted (an earlier one is found by its chunk).
            if (k * chunk_ > zeroAt_.load())
                return;
            if (!Chunk(worker, k, phase))
                return Stop();
            if (slot) {
                if (!diffing_)
                    std::swap(slot->bytes, worker.listing.Pending());
                Hand(k, *slot);
            } else {
                worker.listing.Pending().clear();  // rows of a file not listed
                worker.scratch.bytes.clear();
                worker.scratch.events.clear();
            }
        }
    }

    ssize_t Read(Worker& worker, std::size_t size, std::uint64_t at) {
        const ssize_t got = ReadAt(task_.split, fd_, worker.input.get(), size, at);
        if (got < 0) {
            std::lock_guard lock(mutex_);
            if (error_ == 0)
                error_ = errno;
        } else if (task_.bytesRead) {
            task_.bytesRead->fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
        }
        return got;
    }

    // Searches nominal bytes [from, to) of the buffer, which starts at file offset `at`; the
    // marker is looked for from `lookFrom` on (the bytes before `from` overlap the last search).
    void Search(const unsigned char* bytes, std::size_t lookFrom, std::size_t from, std::size_t to,
                std::uint64_t at) {
        if (!exception_ && MayHoldInlineException(std::string_view(
                               reinterpret_cast<const char*>(bytes + lookFrom), to - lookFrom)))
            exception_ = true;
        if (const void* zero = std::memchr(bytes + from, 0, to - from)) {
            const std::uint64_t offset =
                at + static_cast<std::uint64_t>(static_cast<const unsigned char*>(zero) - bytes);
            std::uint64_t first = zeroAt_.load();
            while (offset < first && !zeroAt_.compare_exchange_weak(first, offset)) {
            }
        }
    }

    // Feeds text to the worker's converter and listing; false (nothing fed) at a zero byte.
    bool Feed(Worker& worker, const unsigned char* bytes, std::size_t size, bool lookForZero) {
        if (lookForZero && std::memchr(bytes, 0, size))
            return false;
        const std::size_t made = worker.converter->Feed(bytes, size, worker.output.get());
        TakePart(worker, bytes, size, made);
        return true;
    }

    void FinishText(Worker& worker) {
        const std::size_t made = worker.converter->Finish(worker.output.get());
        TakePart(worker, nullptr, 0, made);
        worker.finished = true;
    }

    // Chunk k in `phase`; false when a read failed.
    bool Chunk(Worker& worker, std::uint64_t k, Phase phase) {
        const bool search = phase == Phase::Search || phase == Phase::SearchAndCount;
        const bool list = phase != Phase::Search;
        const bool last = k + 1 == chunks_;
        const std::uint64_t nominal = k * chunk_;
        const std::size_t back =
            static_cast<std::size_t>(std::min<std::uint64_t>(nominal, kAcross));
        const std::uint64_t readFrom = nominal - back;
        // The bytes before the chunk, its own, and the one after it.
        const std::size_t want = back + chunk_ + 1;
        const ssize_t got = Read(worker, want, readFrom);
        if (got < 0)
            return false;
        const unsigned char* const in = worker.input.get();
        const auto have = static_cast<std::size_t>(got);
        if (have <= back && k != 0)
            return true;  // the file has shrunk since it was opened: it ends before this chunk
        bool atEnd = have < want;
        const std::size_t nominalEnd = last ? have : std::min(have, back + chunk_);
        if (search) {
            Search(in, 0, back, nominalEnd, readFrom);
            if (phase == Phase::Search && !diffing_ && nominalEnd > back) {
                lineEnds_[k] = CountLineEnds(
                    std::string_view(reinterpret_cast<const char*>(in + back), nominalEnd - back));
                if (nominalEnd < have && in[nominalEnd - 1] == '\r' && in[nominalEnd] != '\n')
                    ++lineEnds_[k];  // a lone CR that the next chunk's first byte tells
            }
        }
        if (!list || (search && zeroAt_.load() != kNoZero))
            return true;

        // Where the chunk's text starts, if it does among its nominal bytes.
        StartSearch start;
        std::size_t from = kNone;
        if (k == 0)
            from = 0;
        else if (back > 0 && in[back - 1] == '\n')
            from = back;
        else if (const std::size_t found = start.Look(in + back, nominalEnd - back); found != kNone)
            from = back + found;
        const bool numbered = phase == Phase::Write && !diffing_;
        if (from != kNone)
            StartPart(worker, numbered ? lineEnds_[k] + start.lineEnds : 0);
        bool listing = from != kNone;
        const bool lookForZero = !search;  // a search before this one found none
        if (!last) {
            if (!listing)
                return true;  // a line that starts in an earlier chunk covers this one
            const std::size_t end = nominalEnd;
            const bool cut = !atEnd && in[end - 1] == '\n';
            if (from < end && !Feed(worker, in + from, end - from, lookForZero))
                return true;
            if (!cut && !atEnd)
                return ListTail(worker, (k + 1) * chunk_);
            if (atEnd)
                FinishText(worker);
            EndPart(worker);
            return true;
        }
        // The last chunk runs on to the file's end: read on with the marker's overlap.
        if (listing && from < have && !Feed(worker, in + from, have - from, lookForZero))
            listing = false;
        for (std::uint64_t at = readFrom + have; !atEnd;) {
            const std::size_t more = kAcross + chunk_;
            const ssize_t again = Read(worker, more, at - kAcross);
            if (again < 0)
                return false;
            const auto length = static_cast<std::size_t>(again);
            atEnd = length < more;
            if (length <= kAcross)
                break;
            if (search)
                Search(in, 0, kAcross, length, at - kAcross);
            std::size_t fresh = kAcross;
            if (list && from == kNone) {
                if (const std::size_t found = start.Look(in + kAcross, length - kAcross);
                    found != kNone) {
                    from = 0;
                    fresh = kAcross + found;
                    StartPart(worker, numbered ? lineEnds_[k] + start.lineEnds : 0);
                    listing = true;
                }
            }
            if (listing && fresh < length &&
                !Feed(worker, in + fresh, length - fresh, lookForZero || search))
                listing = false;
            at += length - kAcross;
        }
        if (listing) {
            FinishText(worker);
            EndPart(worker);
        }
        return true;
    }

    // The chunk's last line goes on past it: read on to its LF, a little at first.
    bool ListTail(Worker& worker, std::uint64_t at) {
        for (std::size_t want = std::min<std::size_t>(room_, 1024);; want = room_) {
            const ssize_t got = Read(worker, want, at);
            if (got < 0)
                return false;
            const auto have = static_cast<std::size_t>(got);
            const void* lf = std::memchr(worker.input.get(), '\n', have);
            const std::size_t take =
                lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) -
                                              worker.input.get()) +
                         1
                   : have;
            if (!Feed(worker, worker.input.get(), take, true))
                return true;  // the chunk of the zero byte tells of it
            if (lf)
                break;
            if (have < want) {
                FinishText(worker);
                break;
            }
            at += have;
        }
        EndPart(worker);
        return true;
    }

    void StartPart(Worker& worker, std::uint64_t linesBefore) {
        if (!diffing_) {
            worker.listing.StartPart(linesBefore);
            return;
        }
        Worker* const at = &worker;
        worker.differing = std::make_unique<DifferingLines>(
            [at](std::uint64_t, std::string_view before, std::string_view after) {
                at->current->bytes.append(before).append(after);
                at->current->events.push_back({before.size(), after.size(), true});
            },
            [at](std::string_view lines) {
                at->current->bytes.append(lines);
                at->current->events.push_back({lines.size(), 0, false});
            },
            false);
    }

    void TakePart(Worker& worker, const unsigned char* bytes, std::size_t size, std::size_t made) {
        if (diffing_)
            worker.differing->Take(bytes, size, worker.output.get(), made);
        else
            worker.listing.Take(bytes, size, worker.output.get(), made);
    }

    void EndPart(Worker& worker) {
        if (diffing_) {
            worker.differing->Finish();
            worker.diffChanged += worker.differing->changedLines();
        } else {
            worker.listing.FinishPart();
        }
        if (worker.finished) {
            worker.converter = std::make_unique<TextPipeline>(worker.options);
            worker.finished = false;
        }
    }

    // One of the worker's slots once it is free (not waiting for its turn); null once stopped.
    Slot* FreeSlot(Worker& worker) {
        std::unique_lock lock(mutex_);
        turnChanged_.wait(lock, [&] {
            return stopped_.load() || std::any_of(std::begin(worker.slots), std::end(worker.slots),
                                                  [](const Slot& slot) { return !slot.queued; });
        });
        if (stopped_)
            return nullptr;
        return &*std::find_if(std::begin(worker.slots), std::end(worker.slots),
                              [](const Slot& slot) { return !slot.queued; });
    }

    // Chunk k's rows wait for their turn; whichever thread is there writes the chunks whose turn
    // has come, one thread at a time.
    void Hand(std::uint64_t k, Slot& slot) {
        std::unique_lock lock(mutex_);
        if (stopped_)
            return;
        slot.queued = true;
        queued_.emplace(k, &slot);
        while (!writing_ && !stopped_) {
            const auto next = queued_.find(turn_);
            if (next == queued_.end())
                break;
            Slot* const item = next->second;
            queued_.erase(next);
            writing_ = true;
            lock.unlock();
            const bool put = Write(*item);
            lock.lock();
            writing_ = false;
            item->bytes.clear();
            item->events.clear();
            item->queued = false;
            ++turn_;
            if (!put) {
                outputFailed_ = true;
                StopLocked();
            }
        }
        turnChanged_.notify_all();
    }

    // A chunk's rows, or the diff text its events make, by the one thread writing.
    bool Write(const Slot& slot) {
        if (!diffing_)
            return Put(slot.bytes);
        const std::string_view bytes = slot.bytes;
        std::size_t at = 0;
        for (const Event& event : slot.events) {
            if (event.pair)
                diff_->Pair(bytes.substr(at, event.before),
                            bytes.substr(at + event.before, event.after), true);
            else
                diff_->Alike(bytes.substr(at, event.before));
            at += event.before + event.after;
        }
        return PutPending();
    }

    bool Put(std::string_view bytes) {
        return bytes.empty() ||
               task_.output->Put(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 bytes.size());
    }

    bool PutPending() {
        const bool put = Put(pending_);
        pending_.clear();
        return put;
    }

    void Stop() {
        std::lock_guard lock(mutex_);
        StopLocked();
    }

    void StopLocked() {
        stopped_ = true;
        turnChanged_.notify_all();
    }

    const FileTask& task_;
    int fd_;
    std::size_t chunk_;
    std::size_t room_;
    std::uint64_t chunks_;
    bool diffing_;  // --diff rather than --check
    bool writes_;   // rows or a diff, written as the chunks are listed
    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<std::uint64_t> next_{0};  // the next chunk not yet taken
    std::vector<std::uint64_t>
        lineEnds_;  // rows: by chunk, its line ends, then the lines before it
    std::atomic<std::uint64_t> zeroAt_{kNoZero};  // the first zero byte found
    std::atomic<bool> exception_{false};          // a marker of a comment that keeps lines
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable turnChanged_;
    int error_ = 0;  // a read that failed (guarded by mutex_)
    std::exception_ptr thrown_;
    bool outputFailed_ = false;
    bool writing_ = false;    // a thread is writing rows
    std::uint64_t turn_ = 0;  // the chunk whose rows go out next
    std::map<std::uint64_t, Slot*> queued_;
    // Touched only by the thread writing: the diff, and the text not yet written.
    std::unique_ptr<UnifiedDiff> diff_;
    std::string pending_;
};

}  // namespace

bool ListingMayBeShared(const FileTask& task) {
    const engine::HygieneOptions& hygiene = task.options.hygiene;
    const bool listing =
        task.mode == OutputMode::Diff || (task.mode == OutputMode::Check && task.listChanges);
    return listing && !task.unfixable.Any() && !hygiene.Any() &&
           hygiene.byteOrderMark == ByteOrderMark::Keep;
}

FileReport ListShared(const FileTask& task, int fd, std::uint64_t size, FileReport& scanned) {
    return SharedListing(task, fd, size).Run(scanned);
}

}  // namespace cli
