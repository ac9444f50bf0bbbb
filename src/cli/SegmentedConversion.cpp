// A ring of segment slots: the calling thread plans segments ahead, every thread (the caller
// included, when it would otherwise wait) converts planned segments into their slot's buffer,
// and the caller hands converted slots to the taker strictly in order before reusing them.
// Every read of the mapped text runs under a fault guard of its own thread, so a file that
// shrinks ends the conversion as Faulted with no thread left behind.
#include "cli/SegmentedConversion.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/Interrupts.h"
#include "convert/StreamConverter.h"

namespace {

constexpr std::size_t kBreakSearch = 256u
                                     << 10;  // how far past a segment's size to look for a break
constexpr std::size_t kChunk = 1u << 20;

enum class SlotState { Free, Planned, Converting, Converted };

struct Slot {
    std::size_t start = 0;
    std::size_t end = 0;
    bool inOrder = false;  // a long line: converted by the caller when its turn comes
    SlotState state = SlotState::Free;
    bool faulted = false;
    std::unique_ptr<unsigned char[]> output;  // untouched pages cost nothing
    std::size_t outputSize = 0;
};

// Where the first line break at or after `from` (and before `limit`) is, or `limit`.
std::size_t FindBreak(const unsigned char* text, std::size_t from, std::size_t limit) {
    const auto* lf =
        static_cast<const unsigned char*>(std::memchr(text + from, '\n', limit - from));
    const std::size_t lfAt = lf ? static_cast<std::size_t>(lf - text) : limit;
    const auto* cr = static_cast<const unsigned char*>(std::memchr(text + from, '\r', lfAt - from));
    return cr ? static_cast<std::size_t>(cr - text) : lfAt;
}

class Conversion {
  public:
    Conversion(const unsigned char* text, std::size_t size, const ConversionOptions& options,
               unsigned threads, SegmentTaker& taker)
        : text_(text), size_(size), options_(options), taker_(taker), slots_(2 * threads) {
        const std::size_t capacity =
            StreamConverter(options).MaxFeedOutput(kSegmentSize + kBreakSearch) +
            StreamConverter::MaxFinishOutput();
        for (auto& slot : slots_)
            slot.output.reset(new unsigned char[capacity]);
        for (unsigned i = 1; i < threads; ++i)
            helpers_.emplace_back([this] { HelpLoop(); });
    }

    SegmentedResult Run() {
        const bool completed = RunGuardingMappedReads(
            [](void* self) { static_cast<Conversion*>(self)->CallerLoop(); }, this);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& helper : helpers_)
            helper.join();
        if (!completed || faulted_)
            return SegmentedResult::Faulted;
        return stopped_ ? SegmentedResult::Stopped : SegmentedResult::Done;
    }

  private:
    Slot& SlotOf(std::size_t segment) { return slots_[segment % slots_.size()]; }

    // Plans segments into free slots; mapped reads happen outside the lock.
    void PlanAhead() {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (plannedEnd_ >= size_ || planned_ >= emitted_ + slots_.size())
                    return;
            }
            Slot planned;
            planned.start = plannedEnd_;
            if (size_ - planned.start <= kSegmentSize + kBreakSearch) {
                planned.end = size_;
            } else {
                const std::size_t from = planned.start + kSegmentSize;
                const std::size_t limit = from + kBreakSearch;
                const std::size_t at = FindBreak(text_, from, limit);
                if (at < limit) {
                    planned.end = at + 1;
                } else {
                    planned.inOrder = true;
                    planned.end = std::min(size_, FindBreak(text_, limit, size_) + 1);
                }
            }
            std::lock_guard lock(mutex_);
            Slot& slot = SlotOf(planned_);
            slot.start = planned.start;
            slot.end = planned.end;
            slot.inOrder = planned.inOrder;
            slot.state = SlotState::Planned;
            slot.faulted = false;
            plannedEnd_ = planned.end;
            ++planned_;
            changed_.notify_all();
        }
    }

    // Takes the next planned segment that threads may convert, under the lock.
    bool Claim(std::size_t& segment) {
        while (claimed_ < planned_ && SlotOf(claimed_).inOrder)
            ++claimed_;
        if (claimed_ >= planned_)
            return false;
        segment = claimed_++;
        SlotOf(segment).state = SlotState::Converting;
        return true;
    }

    struct Job {
        Conversion* self;
        Slot* slot;
    };

    // Converts one segment on this thread, guarded; then publishes it.
    void ConvertClaimed(std::size_t segment, std::unique_lock<std::mutex>& lock) {
        Slot& slot = SlotOf(segment);
        lock.unlock();
        Job job{this, &slot};
        const bool ok = RunGuardingMappedReads(
            [](void* context) {
                auto& job = *static_cast<Job*>(context);
                StreamConverter converter(job.self->options_);
                const std::size_t written =
                    converter.Feed(job.self->text_ + job.slot->start,
                                   job.slot->end - job.slot->start, job.slot->output.get());
                job.slot->outputSize = written + converter.Finish(job.slot->output.get() + written);
            },
            &job);
        lock.lock();
        slot.faulted = !ok;
        slot.state = SlotState::Converted;
        changed_.notify_all();
    }

    void HelpLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::size_t segment;
            if (stop_)
                return;
            if (Claim(segment)) {
                ConvertClaimed(segment, lock);
            } else {
                changed_.wait(lock);
            }
        }
    }

    // A long line, converted here in chunks straight to the taker.
    bool ConvertInOrder(const Slot& slot) {
        StreamConverter converter(options_);
        unsigned char* out = slot.output.get();
        for (std::size_t at = slot.start; at < slot.end;) {
            const std::size_t length = std::min(kChunk, slot.end - at);
            if (!taker_.Take(out, converter.Feed(text_ + at, length, out)))
                return false;
            at += length;
        }
        return taker_.Take(out, converter.Finish(out));
    }

    // Runs under the caller's fault guard: no lock is held while the text is read.
    void CallerLoop() {
        for (;;) {
            PlanAhead();
            std::unique_lock lock(mutex_);
            if (emitted_ == planned_ && plannedEnd_ >= size_)
                return;
            Slot& next = SlotOf(emitted_);
            bool keepGoing = true;
            if (next.state == SlotState::Planned && next.inOrder) {
                lock.unlock();
                keepGoing = ConvertInOrder(next);
            } else if (next.state == SlotState::Converted) {
                if (next.faulted) {
                    faulted_ = true;
                    return;
                }
                lock.unlock();
                keepGoing = taker_.Take(next.output.get(), next.outputSize);
            } else {
                std::size_t segment;
                if (Claim(segment)) {
                    ConvertClaimed(segment, lock);
                } else {
                    changed_.wait(lock);
                }
                continue;
            }
            if (!keepGoing) {
                stopped_ = true;
                return;
            }
            lock.lock();
            next.state = SlotState::Free;
            ++emitted_;
        }
    }

    const unsigned char* text_;
    std::size_t size_;
    ConversionOptions options_;
    SegmentTaker& taker_;
    std::vector<Slot> slots_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t planned_ = 0;  // segments planned so far
    std::size_t plannedEnd_ = 0;
    std::size_t claimed_ = 0;  // segments handed to a thread (or skipped as in order)
    std::size_t emitted_ = 0;  // segments given to the taker
    bool stop_ = false;
    bool stopped_ = false;
    bool faulted_ = false;
};

}  // namespace

SegmentedResult ConvertSegmented(const unsigned char* text, std::size_t size,
                                 const ConversionOptions& options, unsigned threads,
                                 SegmentTaker& taker) {
    return Conversion(text, size, options, std::max(1u, threads), taker).Run();
}
