// Every helper thread of both programs starts here. A thread that cannot be had (a process or
// memory limit) is no failure: the work is done by the threads there are, the caller's own
// included. What the threads do, and how they share the work, is the caller's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace helperthreads {

// True when one more thread may start; false once a LimitStarts in force has used up its starts.
bool TakeStart();

// While one lives, only `allowed` more threads start and the next starts fail as they do when the
// system refuses a thread: the way tests reach the fallbacks. Not nested.
class LimitStarts {
  public:
    explicit LimitStarts(std::size_t allowed);
    ~LimitStarts();
    LimitStarts(const LimitStarts&) = delete;
    LimitStarts& operator=(const LimitStarts&) = delete;
};

// `body` on a thread of its own, joined when the returned thread goes; an empty (not joinable)
// thread when none can be had.
template <typename Body>
std::jthread StartOrNone(const Body& body) {
    try {
        if (!TakeStart())
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::jthread(body);
    } catch (const std::exception&) {
        return {};
    }
}

// `body` on a helper thread while the caller goes on with its own part, or here and now, before
// this returns, when no thread can be had. The helper is joined when the returned thread goes.
template <typename Body>
std::jthread StartOrRunNow(const Body& body) {
    std::jthread helper = StartOrNone(body);
    if (!helper.joinable())
        body();
    return helper;
}

// Runs body(t, n) on n threads, this one as t = 0, and returns when all have ended. n is `wanted`,
// or fewer when no more threads can be had, never less than 1; every thread learns n before it
// starts, so the body shares out the work among the threads there are.
template <typename Body>
void RunOnThreads(unsigned wanted, const Body& body) {
    std::mutex mutex;
    std::condition_variable counted;
    unsigned count = 0;
    std::vector<std::jthread> threads;
    threads.reserve(wanted > 1 ? wanted - 1 : 0);
    for (unsigned t = 1; t < wanted; ++t) {
        std::jthread thread = StartOrNone([&, t] {
            {
                std::unique_lock lock(mutex);
                counted.wait(lock, [&] { return count != 0; });
            }
            body(t, count);
        });
        if (!thread.joinable())
            break;
        threads.push_back(std::move(thread));
    }
    {
        std::lock_guard lock(mutex);
        count = 1 + static_cast<unsigned>(threads.size());
    }
    counted.notify_all();
    body(0u, count);
    for (auto& thread : threads)
        thread.join();
}

}  // namespace helperthreads
