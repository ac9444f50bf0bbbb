// Which instructions the conversion engine runs on. The engine has a baseline path that every
// x86-64 processor (and any other) can run, and a wide path for processors with 64-byte vectors
// and byte compression (InstructionSet::Avx512Vbmi2); both give the same bytes. Each converter
// takes the choice in force when it is made and keeps its loop for its life. The wide path is
// chosen when the processor has it, unless the environment variable VYN_ENGINE_INSTRUCTIONS is
// "baseline" when the engine first looks (so that tests and fuzzers can run the baseline path on
// any machine), or a caller chose otherwise (EngineInstructions().Use).
#pragma once

#include "processor/InstructionSets.h"

namespace engine {

// The set of the wide path.
inline constexpr processor::InstructionSet kWideEngineInstructions =
    processor::InstructionSet::Avx512Vbmi2;

// The engine's one choice, for converters made from now on.
processor::InstructionChoice& EngineInstructions();

}  // namespace engine
