// Starting helper threads with and without the threads asked for: with starts refused part of the
// way (as a process limit refuses them), the work still runs on the threads there are, each share
// exactly once, the caller's own thread among them.
#include "threads/HelperThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Each case gives the threads the caller wants, how many starts the system allows, and how many
// threads then share the work. For example, {4, 2, 3} wants 4 but allows 2 starts, so the two
// helpers plus the caller's own thread make 3. {4, 0, 1} leaves the caller alone, and wanting 0
// still gives one thread.
TEST(HelperThreads, RunOnThreadsSharesTheWorkAmongTheThreadsThereAre) {
    const struct {
        unsigned wanted;
        std::size_t starts;  // threads the system lets start
        unsigned threads;    // the n every share is told
    } cases[] = {
        {4, kNoLimit, 4}, {4, 0, 1}, {4, 2, 3}, {4, 3, 4}, {1, kNoLimit, 1}, {0, kNoLimit, 1},
    };
    for (const auto& c : cases) {
        const std::string where = "wanted " + std::to_string(c.wanted) + ", starts " +
                                  (c.starts == kNoLimit ? "any" : std::to_string(c.starts));
        // Without a value no LimitStarts is in force; with one, the limit lasts until this loop
        // pass ends.
        std::optional<helperthreads::LimitStarts> limit;
        if (c.starts != kNoLimit)
            limit.emplace(c.starts);
        std::mutex mutex;
        // runs has one slot past the expected threads, so a share numbered c.threads is counted
        // and caught at the check below; higher numbers are dropped by the bounds test.
        std::vector<unsigned> runs(c.threads + 1, 0);
        std::vector<unsigned> told;
        std::thread::id firstShareThread;
        helperthreads::RunOnThreads(c.wanted, [&](unsigned t, unsigned n) {
            // Shares run at the same time on different threads, so told, runs and firstShareThread
            // are touched only under the lock.
            std::lock_guard lock(mutex);
            told.push_back(n);
            if (t < runs.size())
                ++runs[t];
            if (t == 0)
                firstShareThread = std::this_thread::get_id();
        });
        // Every share must be told the number of threads actually running, not the number wanted:
        // with 2 starts allowed, told is {3, 3, 3}.
        EXPECT_EQ(told, std::vector<unsigned>(c.threads, c.threads)) << where;
        for (unsigned t = 0; t < c.threads; ++t)
            EXPECT_EQ(runs[t], 1u) << where << ": share " << t;
        EXPECT_EQ(runs[c.threads], 0u) << where << ": a share beyond the threads there are";
        // Share 0 must run on the caller's own thread.
        EXPECT_EQ(firstShareThread, std::this_thread::get_id()) << where;
    }
}

TEST(HelperThreads, StartOrRunNowRunsTheBodyHereWhenNoThreadCanBeHad) {
    for (const bool refused : {false, true}) {
        std::optional<helperthreads::LimitStarts> limit;
        if (refused)
            limit.emplace(0);
        std::atomic<int> runs{0};
        std::thread::id ranOn;
        {
            // When the start is refused, the body runs right here and the returned jthread is
            // empty. Otherwise ending the inner scope joins the helper, so runs is 1 below in both
            // cases.
            const std::jthread helper = helperthreads::StartOrRunNow([&] {
                ranOn = std::this_thread::get_id();
                ++runs;
            });
            EXPECT_EQ(helper.joinable(), !refused);
            if (refused) {
                EXPECT_EQ(runs.load(), 1) << "the body is done before the caller goes on";
            }
        }
        EXPECT_EQ(runs.load(), 1) << "refused " << refused;
        // The body ran on the caller's thread exactly when the start was refused.
        EXPECT_EQ(ranOn == std::this_thread::get_id(), refused) << "refused " << refused;
    }
}

TEST(HelperThreads, StartOrNoneLeavesTheBodyUndoneWhenNoThreadCanBeHad) {
    std::atomic<int> runs{0};
    {
        // A limit of 1 lets the first start through and refuses the second, whose body is then
        // never run.
        helperthreads::LimitStarts limit(1);
        const std::jthread first = helperthreads::StartOrNone([&] { ++runs; });
        const std::jthread second = helperthreads::StartOrNone([&] { ++runs; });
        EXPECT_TRUE(first.joinable());
        EXPECT_FALSE(second.joinable());
    }
    // The first jthread was joined at the end of the scope, so only its body has counted.
    EXPECT_EQ(runs.load(), 1);
    // The limit ends with its scope.
    const std::jthread after = helperthreads::StartOrNone([] {});
    EXPECT_TRUE(after.joinable());
}

}  // namespace
