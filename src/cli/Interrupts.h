// The process-wide set-up of vyn-convert: standard descriptors that were closed are opened on
// /dev/null first (so no file opened later takes their number and receives messages), a broken
// pipe becomes an EPIPE error, and every signal whose default ends the process first removes the
// temporary file of every unfinished --in-place replacement.
#pragma once

namespace cli {

void OpenMissingStandardDescriptors();
void InstallSignalHandlers();

}  // namespace cli
