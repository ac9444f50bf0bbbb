// What the processor runs, asked of it through the compiler's processor checks, and the choice of
// each part that has loops for several sets: made once, on first use, from the processor and the
// part's environment variable.
#include "processor/InstructionSets.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace processor {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
bool RunsAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

bool RunsAvx512() {
    return RunsAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

bool RunsAvx512Vbmi2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

}  // namespace

bool Runs(InstructionSet set) {
#if defined(__x86_64__) && defined(__GNUC__)
    switch (set) {
        case InstructionSet::Baseline:
            return true;
        case InstructionSet::Avx2:
            return RunsAvx2();
        case InstructionSet::Avx512:
            return RunsAvx512();
        case InstructionSet::Avx512Vbmi2:
            return RunsAvx512Vbmi2();
    }
    return false;
#else
    return set == InstructionSet::Baseline;
#endif
}

InstructionChoice::InstructionChoice(std::initializer_list<InstructionSet> wider,
                                     const char* forceVariable)
    : forceVariable_(forceVariable) {
    assert(wider.size() <= kMostWider);
    for (const InstructionSet set : wider) {
        if (widerCount_ < kMostWider) {
            wider_[widerCount_++] = set;
        }
    }
}

InstructionSet InstructionChoice::Current() {
    int chosen = chosen_.load(std::memory_order_relaxed);
    if (chosen < 0) {
        InstructionSet widest = InstructionSet::Baseline;
        const char* asked = forceVariable_ != nullptr ? std::getenv(forceVariable_) : nullptr;
        // The widest set the variable lets the part take; any other value lets it take all.
        InstructionSet cap = InstructionSet::Avx512Vbmi2;
        if (asked != nullptr && std::strcmp(asked, "baseline") == 0) {
            cap = InstructionSet::Baseline;
        } else if (asked != nullptr && std::strcmp(asked, "avx2") == 0) {
            cap = InstructionSet::Avx2;
        }
        for (std::size_t i = 0; i < widerCount_; ++i) {
            if (wider_[i] <= cap && Runs(wider_[i])) {
                widest = wider_[i];
                break;
            }
        }
        chosen = static_cast<int>(widest);
        int unset = -1;
        if (!chosen_.compare_exchange_strong(unset, chosen)) {
            chosen = unset;  // another thread chose first, or a caller did
        }
    }
    return static_cast<InstructionSet>(chosen);
}

bool InstructionChoice::Available(InstructionSet set) const {
    if (set == InstructionSet::Baseline) {
        return true;
    }
    for (std::size_t i = 0; i < widerCount_; ++i) {
        if (wider_[i] == set) {
            return Runs(set);
        }
    }
    return false;
}

bool InstructionChoice::Use(InstructionSet set) {
    if (!Available(set)) {
        return false;
    }
    chosen_.store(static_cast<int>(set), std::memory_order_relaxed);
    return true;
}

}  // namespace processor
