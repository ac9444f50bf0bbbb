// The engine's choice of instructions (see EngineInstructions.h).
#include "engine/EngineInstructions.h"

namespace engine {

processor::InstructionChoice& EngineInstructions() {
    static processor::InstructionChoice choice({kWideEngineInstructions},
                                               "VYN_ENGINE_INSTRUCTIONS");
    return choice;
}

}  // namespace engine
