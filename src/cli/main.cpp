// Entry point of vyn-convert: the process-wide descriptor and signal set-up, then the batch.
#include <string>
#include <vector>

#include "cli/Interrupts.h"
#include "cli/RunConvert.h"

int main(int argc, char** argv) {
    OpenMissingStandardDescriptors();
    InstallSignalHandlers();
    return RunConvert(std::vector<std::string>(argv + 1, argv + argc));
}
