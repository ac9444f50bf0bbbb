// vyn-convert as a whole: reads the command line, converts the files (several at once, output in
// their order), reports errors on standard error and returns the exit status. Signal set-up is
// main's (InstallSignalHandlers), so that tests may run this in their own process.
#pragma once

#include <string>
#include <vector>

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitWouldChange = 1;  // --check found a file that would change
constexpr int kExitTrouble = 2;      // a usage error, or a file that was not converted

// `arguments` excludes the program's name.
int RunConvert(const std::vector<std::string>& arguments);

// Whether a progress line may go to `errors`: only a terminal, and not the one that also shows
// `output`, into which the line would mix.
bool ProgressLineFits(int output, int errors);
