// The count of thread starts a test has allowed; without a test, starts are not counted.
#include "threads/HelperThreads.h"

#include <atomic>
#include <limits>

namespace helperthreads {

namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> startsLeft{kUnlimited};

}  // namespace

bool TakeStart() {
    std::size_t left = startsLeft.load(std::memory_order_relaxed);
    while (left != kUnlimited) {
        if (left == 0)
            return false;
        if (startsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    }
    return true;
}

LimitStarts::LimitStarts(std::size_t allowed) {
    startsLeft.store(allowed, std::memory_order_relaxed);
}

LimitStarts::~LimitStarts() {
    startsLeft.store(kUnlimited, std::memory_order_relaxed);
}

}  // namespace helperthreads
