// Turn-taking on standard output, and standard error's lines.
#include "cli/OrderedOutput.h"

#include <unistd.h>
#include <cerrno>

namespace cli {

// Loops because write may take only part of the bytes; returns 0 once all are out, else the errno,
// or EIO when write returns 0, so the loop cannot spin without progress.
int WriteWhole(int fd, const void* data, std::size_t size) {
    auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        // A write cut short by a signal before any byte went out is simply tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

bool OrderedOutput::IsTurnOf(std::size_t index) {
    std::lock_guard lock(mutex_);
    return turn_ == index;
}

void OrderedOutput::WaitForTurn(std::size_t index) {
    std::unique_lock lock(mutex_);
    turnChanged_.wait(lock, [&] { return turn_ == index; });
}

// Turns go up by one; indices already passed are skipped, e.g. ending turn 3 while 4 and 5 are in
// passed_ makes the turn 6. Waiters are woken after the lock is released, and each checks whether
// the new turn is its own.
void OrderedOutput::EndTurn(std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        turn_ = index + 1;
        while (!passed_.empty() && *passed_.begin() == turn_) {
            passed_.erase(passed_.begin());
            ++turn_;
        }
    }
    turnChanged_.notify_all();
}

// For an index with nothing to write: before its turn it is only noted, so the EndTurn that
// reaches it skips it; at its turn it ends at once.
void OrderedOutput::PassTurn(std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        if (turn_ != index) {
            passed_.insert(index);
            return;
        }
    }
    EndTurn(index);
}

// After the first failure every later write is refused and failure_ keeps that first error. With a
// separator set, the first byte of the first non-empty write is dropped when it is the separator;
// itemWritten_ is set either way.
bool OrderedOutput::Write(const void* data, std::size_t size) {
    if (failed_.load())
        return false;
    if (separator_ && !itemWritten_ && size > 0) {
        itemWritten_ = true;
        if (*static_cast<const char*>(data) == separator_) {
            data = static_cast<const char*>(data) + 1;
            --size;
        }
    }
    if (const int error = WriteWhole(fd_, data, size)) {
        failure_.store(error);
        failed_.store(true);
        return false;
    }
    return true;
}

// The opening is put before the first non-empty data, opened_ being set first so the inner Put
// does not open again; until this index's turn, bytes are held rather than written.
bool OrderedSink::Put(const unsigned char* data, std::size_t size) {
    if (output_.failed())
        return false;
    if (size > 0 && !opened_) {
        opened_ = true;
        if (!opening_.empty() &&
            !Put(reinterpret_cast<const unsigned char*>(opening_.data()), opening_.size()))
            return false;
    }
    if (!hasTurn_ && output_.IsTurnOf(index_))
        hasTurn_ = true;
    if (hasTurn_) {
        // Held bytes go out before the new ones, keeping their order.
        if (!held_.empty() && !TakeTurn())
            return false;
        return output_.Write(data, size);
    }
    held_.append(reinterpret_cast<const char*>(data), size);
    // Past the limit this file waits for the ones before it rather than hold more.
    if (held_.size() >= output_.holdLimit())
        return TakeTurn();
    return true;
}

// Blocks until this index's turn unless it already has it, then writes what was held; the held
// text is swapped out so it is written once.
bool OrderedSink::TakeTurn() {
    if (!hasTurn_)
        output_.WaitForTurn(index_);
    hasTurn_ = true;
    std::string held;
    held.swap(held_);
    return held.empty() || output_.Write(held.data(), held.size());
}

// A sink that never wrote anything writes no closing either; a second Close finds closing_ empty
// and writes nothing.
bool OrderedSink::Close() {
    if (!opened_ || closing_.empty())
        return true;
    std::string closing;
    closing.swap(closing_);  // written once
    return Put(reinterpret_cast<const unsigned char*>(closing.data()), closing.size());
}

void Console::PrintLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    // Any progress line is wiped first so the printed line does not mix with it.
    ClearProgressLocked();
    const std::string whole = line + "\n";
    WriteWhole(fd_, whole.data(), whole.size());
}

void Console::ShowProgress(const std::string& text) {
    std::lock_guard lock(mutex_);
    // "\r" returns to the line's start and "\033[K" erases what a longer earlier text left to the
    // right.
    const std::string shown = "\r" + text + "\033[K";
    WriteWhole(fd_, shown.data(), shown.size());
    progressShown_ = true;
}

void Console::ClearProgress() {
    std::lock_guard lock(mutex_);
    ClearProgressLocked();
}

void Console::ClearProgressLocked() {
    if (!progressShown_)
        return;
    static const char kClear[] = "\r\033[K";
    WriteWhole(fd_, kClear, sizeof kClear - 1);
    progressShown_ = false;
}

}  // namespace cli
