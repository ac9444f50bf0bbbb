// Which instructions the conversion engine runs on. The engine has a baseline path that every
// x86-64 processor (and any other) can run, and a wide path for processors with 64-byte vectors
// and byte compression; both give the same bytes. Each converter takes the choice in force when
// it is made. The wide path is chosen when the processor has it, unless the environment variable
// VYN_ENGINE_INSTRUCTIONS is "baseline" when the engine first looks (so that tests and fuzzers
// can run the baseline path on any machine), or a caller chose otherwise.
#pragma once

enum class EngineInstructions { Baseline, Wide };

// Whether this processor (and this build) can run the wide path.
bool WideEngineInstructionsAvailable();

// The choice in force for converters made from now on.
EngineInstructions CurrentEngineInstructions();

// Chooses for converters made from now on; a choice the processor cannot run falls back to the
// baseline. Returns the choice now in force.
EngineInstructions UseEngineInstructions(EngineInstructions instructions);
