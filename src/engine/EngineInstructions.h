// Which instructions the conversion engine runs on. The engine has a baseline path that every
// x86-64 processor (and any other) can run, an AVX2 path (InstructionSet::Avx2: the same loop on
// 32-byte vectors), and a wide path for processors with 64-byte vectors and byte compression
// (InstructionSet::Avx512Vbmi2); all give the same bytes. Each converter takes the choice in force
// when it is made and keeps its loop for its life. The widest path the processor has is chosen,
// unless the environment variable VYN_ENGINE_INSTRUCTIONS is "baseline" or "avx2" when the engine
// first looks (so that tests, benchmarks and fuzzers can run the narrower paths on any machine
// that has them), or a caller chose otherwise (EngineInstructions().Use).
#pragma once

#include "processor/InstructionSets.h"

namespace engine {

// The set of the wide path.
inline constexpr processor::InstructionSet kWideEngineInstructions =
    processor::InstructionSet::Avx512Vbmi2;

// The engine's one choice, for converters made from now on.
processor::InstructionChoice& EngineInstructions();

// A name for each path, as the benchmarks print it: "wide", "avx2" or "baseline".
const char* EnginePathName(processor::InstructionSet set);

}  // namespace engine
