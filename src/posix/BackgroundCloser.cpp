// Descriptors closed on helper threads, within a bound of waiting ones.
#include "posix/BackgroundCloser.h"

#include "threads/HelperThreads.h"

#include <unistd.h>
#include <algorithm>
#include <exception>

namespace safe {

BackgroundCloser::BackgroundCloser(unsigned threads, std::size_t mostWaiting)
    : mostWaiting_(std::max<std::size_t>(mostWaiting, 1)) {
    for (unsigned i = 0; i < threads; ++i) {
        std::jthread thread = helperthreads::StartOrNone([this] { CloseWaiting(); });
        if (!thread.joinable())
            break;
        threads_.push_back(std::move(thread));
    }
}

BackgroundCloser::~BackgroundCloser() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    waiting_.notify_all();
    // Each thread leaves only once nothing waits; without threads nothing ever waited.
    for (std::jthread& thread : threads_)
        thread.join();
}

void BackgroundCloser::Close(int fd) noexcept {
    if (fd < 0)
        return;
    if (!threads_.empty()) {
        try {
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [this] { return descriptors_.size() < mostWaiting_; });
                descriptors_.push_back(fd);
            }
            waiting_.notify_one();
            return;
        } catch (const std::exception&) {
            // No memory for one more entry: closed here instead.
        }
    }
    ::close(fd);
}

// One helper thread: closes what waits until the closer ends and nothing waits any more.
void BackgroundCloser::CloseWaiting() {
    for (;;) {
        int fd = -1;
        {
            std::unique_lock lock(mutex_);
            waiting_.wait(lock, [this] { return ending_ || !descriptors_.empty(); });
            if (descriptors_.empty())
                return;
            fd = descriptors_.front();
            descriptors_.pop_front();
        }
        room_.notify_one();
        ::close(fd);  // EINTR or EIO: the descriptor is gone all the same on Linux
    }
}

}  // namespace safe
