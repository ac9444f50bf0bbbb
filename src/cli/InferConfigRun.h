// vyn-convert --infer-config: finds the files as --check finds them (the same walk, ignore rules,
// default excludes, --exclude and --include), reads the start of each text file, several at
// once, and prints the .editorconfig that describes them (InferConfig.h) to standard output.
// Files that cannot be read are named on standard error; the output never depends on which
// thread read what.
#pragma once

#include "cli/CommandLine.h"

namespace cli {

// The exit status: 0, or 2 when a file or folder could not be read (the settings of the others
// are printed all the same).
int RunInferConfig(const CommandLine& line);

}  // namespace cli
