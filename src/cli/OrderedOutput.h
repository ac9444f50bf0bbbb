// Standard output shared by files converted at once, in the files' order: each file takes its
// turn in index order. A file whose turn has not come yet holds its bytes, up to a limit, and
// then waits; the file whose turn it is writes straight through. A file that writes nothing
// passes its turn without waiting. A report that is one document
// has its files' entries separated and each file's rows framed here, as only the order of the
// turns tells which file writes first. Standard error goes through the Console so that messages
// and the progress line never mix.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "cli/ByteSink.h"

namespace cli {

// Writes all bytes to `fd`, retrying short writes and interruptions; returns 0 or an errno.
int WriteWhole(int fd, const void* data, std::size_t size);

class OrderedOutput {
  public:
    OrderedOutput(int fd, std::size_t holdLimit) : fd_(fd), holdLimit_(holdLimit) {}

    bool IsTurnOf(std::size_t index);
    void WaitForTurn(std::size_t index);
    void EndTurn(std::size_t index);
    // For a file that writes nothing, to either output: its turn passes as soon as the files
    // before it have had theirs, and it need not wait for them.
    void PassTurn(std::size_t index);

    // Only the file whose turn it is writes. False once the output has failed (for good).
    bool Write(const void* data, std::size_t size);
    // The items of one list that several files write (a JSON array's elements): each item opens
    // with `separator`, which the first one written goes without; 0 ends the list. Set while no
    // file writes.
    void SetItemSeparator(char separator) {
        separator_ = separator;
        itemWritten_ = false;
    }
    bool failed() const { return failed_.load(); }
    int failure() const { return failure_.load(); }  // the errno that made it fail

    std::size_t holdLimit() const { return holdLimit_; }

  private:
    int fd_;
    std::size_t holdLimit_;
    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::size_t turn_ = 0;
    std::set<std::size_t> passed_;  // files after the turn that wrote nothing
    std::atomic<bool> failed_{false};
    std::atomic<int> failure_{0};
    char separator_ = 0;
    bool itemWritten_ = false;  // only the file whose turn it is reads and writes it
};

// One file's view of the shared output.
class OrderedSink : public ByteSink {
  public:
    OrderedSink(OrderedOutput& output, std::size_t index) : output_(output), index_(index) {}

    bool Put(const unsigned char* data, std::size_t size) override;
    // Waits for this file's turn and writes what it held; the caller ends the turn.
    bool TakeTurn();

    // Text written before the file's first bytes, and by Close after its last, when it writes
    // any (an element around a file's rows).
    void Frame(std::string opening, std::string closing) {
        opening_ = std::move(opening);
        closing_ = std::move(closing);
    }
    // Once the turn has come: the closing, when the opening was written. Whatever became of the
    // file, what it wrote is closed.
    bool Close();
    // Whether the file has written or held any bytes.
    bool wrote() const { return opened_; }

  private:
    OrderedOutput& output_;
    std::size_t index_;
    std::string held_;
    bool hasTurn_ = false;
    std::string opening_, closing_;
    bool opened_ = false;
};

// Standard error: whole lines, and a progress line that a message first clears.
class Console {
  public:
    explicit Console(int fd) : fd_(fd) {}
    void PrintLine(const std::string& line);
    void ShowProgress(const std::string& text);
    void ClearProgress();

  private:
    void ClearProgressLocked();

    int fd_;
    std::mutex mutex_;
    bool progressShown_ = false;
};

}  // namespace cli
