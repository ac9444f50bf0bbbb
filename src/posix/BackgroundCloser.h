// Closes descriptors on helper threads. The last close of a replaced file frees its inode, and on
// a file system mounted with `discard` that close waits until the disk has trimmed the freed
// blocks: an in-place walk that replaces thousands of files hands those closes here rather than
// waiting for each, and the disk trims several at once. At most `mostWaiting` descriptors wait
// (Close blocks until there is room), so the descriptors held stay within the caller's budget.
// Without a thread (none could be had) each descriptor is closed at once, as before.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace safe {

class BackgroundCloser {
  public:
    BackgroundCloser(unsigned threads, std::size_t mostWaiting);
    // Waits until every descriptor handed over is closed.
    ~BackgroundCloser();
    BackgroundCloser(const BackgroundCloser&) = delete;
    BackgroundCloser& operator=(const BackgroundCloser&) = delete;

    // Takes `fd` and closes it, now or on a helper thread; a negative one is ignored. Called
    // where a writer is abandoned, destructors included: it never throws.
    void Close(int fd) noexcept;

  private:
    void CloseWaiting();

    std::mutex mutex_;
    std::condition_variable waiting_;  // a descriptor to close, or the end
    std::condition_variable room_;     // fewer than mostWaiting_ wait
    std::deque<int> descriptors_;
    std::size_t mostWaiting_;
    bool ending_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace safe
