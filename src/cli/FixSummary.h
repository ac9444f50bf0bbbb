// The line --check and --diff end with on standard error: how many files of how many would
// change, in how many lines, and the command that makes the change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

// What became of one file: unchanged, or would change and can (a regular file) or cannot
// (standard input, a pipe, a device) be rewritten in place.
using FileChange = unsigned char;
constexpr FileChange kUnchanged = 0, kRewritable = 1, kNotRewritable = 2;

// `changed` holds a FileChange for each of line.files.
std::string FixSummary(const CommandLine& line, const std::vector<FileChange>& changed,
                       std::uint64_t changedLines);

// The options of `line` that steer the conversion, as vyn-convert reads them back.
std::vector<std::string> ConversionArguments(const CommandLine& line);

// `argument` as a POSIX shell reads it back as one word.
std::string ShellQuoted(const std::string& argument);
