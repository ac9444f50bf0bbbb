// vyn-convert as a whole: reads the command line, converts the files (several at once, output in
// their order), reports errors on standard error and returns the exit status. Signal set-up is
// main's (InstallSignalHandlers), so that tests may run this in their own process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/FileWalk.h"

namespace cli {

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitWouldChange = 1;  // --check found a file that would change
constexpr int kExitTrouble = 2;      // a usage error, or a file that was not converted

// `arguments` excludes the program's name.
int RunConvert(const std::vector<std::string>& arguments);

// Whether a progress line may go to `errors`: only a terminal, and not the one that also shows
// `output`, into which the line would mix.
bool ProgressLineFits(int output, int errors);

// The cores this process may run on: the default number of files handled at once.
unsigned CoreCount();

// Adds the files the command line names to `found`: its arguments, or the names read from
// --files0-from, each folder walked when `walkFolders`. False, with the message written to
// standard error, when the list of names cannot be read.
bool CollectCommandLineFiles(const CommandLine& line, bool walkFolders, FoundFiles& found);

// The path below the walked folder a file was found in, which the conventions for test data are
// about; a named file's path as given.
std::string_view BelowRoot(const FoundFile& file);

// Why every mode leaves a file alone unless --no-default-excludes is given: a patch, whose every
// byte is data (named or not), or test data by convention in a walk. Empty when none applies.
std::string LeftOutByDefault(const FoundFile& file, const CommandLine& line);

}  // namespace cli
