// Entry point of vyn-convert: the process-wide descriptor and signal set-up, then the batch.
#include <string>
#include <vector>

#include "cli/Interrupts.h"
#include "cli/RunConvert.h"

int main(int argc, char** argv) {
    cli::OpenMissingStandardDescriptors();
    cli::InstallSignalHandlers();
    return cli::RunConvert(std::vector<std::string>(argv + 1, argv + argc));
}
