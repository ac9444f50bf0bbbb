// The engine's choice of instructions (see EngineInstructions.h).
#include "engine/EngineInstructions.h"

namespace engine {

processor::InstructionChoice& EngineInstructions() {
    // A function-local static, so the choice is built on the first call and every later call, from
    // any thread, returns that same object.
    static processor::InstructionChoice choice(
        {kWideEngineInstructions, processor::InstructionSet::Avx2}, "VYN_ENGINE_INSTRUCTIONS");
    return choice;
}

const char* EnginePathName(processor::InstructionSet set) {
    switch (set) {
        case kWideEngineInstructions:
            return "wide";
        case processor::InstructionSet::Avx2:
            return "avx2";
        // Every set other than the two named above prints as "baseline".
        default:
            return "baseline";
    }
}

}  // namespace engine
