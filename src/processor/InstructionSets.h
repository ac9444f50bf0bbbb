// Which vector instructions this processor runs, and which of them a part of the program that has
// loops for several uses. Each such part (the conversion engine, the text view's line index) holds
// one InstructionChoice: the widest set it has loops for that the processor runs, chosen when it
// is first asked, unless an environment variable keeps it on the baseline or on AVX2 at most;
// tests and benchmarks may choose another set. Every set gives the same results; only the speed
// differs.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>

namespace processor {

// The sets that the program has loops for, each named by what it needs beyond the baseline (SSE2
// on x86-64, bytes one by one elsewhere):
//   Avx2         AVX2, with BMI1, BMI2 and POPCNT
//   Avx512       AVX-512 F and BW (64-byte vectors and byte masks), with all that Avx2 needs
//   Avx512Vbmi2  AVX-512 F, BW, VL, VBMI and VBMI2 (byte compression), with BMI1, BMI2 and POPCNT
enum class InstructionSet { Baseline, Avx2, Avx512, Avx512Vbmi2 };

// Whether this processor, and this build, runs `set`. The baseline always.
bool Runs(InstructionSet set);

// The set one part of the program runs its loops with.
class InstructionChoice {
  public:
    // A part with loops for the baseline and for `wider` (widest first). When `forceVariable` is
    // not null, that environment variable set to "baseline" when the choice is first made keeps
    // the part on the baseline, so that tests and fuzzers can run it on any machine; set to
    // "avx2", it keeps the part on the widest of its sets up to Avx2 that the processor runs (on
    // a processor with AVX-512, the loops that others run).
    InstructionChoice(std::initializer_list<InstructionSet> wider, const char* forceVariable);
    InstructionChoice(const InstructionChoice&) = delete;
    InstructionChoice& operator=(const InstructionChoice&) = delete;

    // The set in force; the first call (unless Use came first) makes the choice.
    InstructionSet Current();

    // Whether the part has loops for `set` and the processor runs it.
    bool Available(InstructionSet set) const;

    // Uses `set` from now on; false, and nothing changed, when it is not available.
    bool Use(InstructionSet set);

  private:
    static constexpr std::size_t kMostWider = 3;
    InstructionSet wider_[kMostWider] = {};
    std::size_t widerCount_ = 0;
    const char* forceVariable_;
    std::atomic<int> chosen_{-1};  // -1 until the choice is made, then an InstructionSet
};

}  // namespace processor
