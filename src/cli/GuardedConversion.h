// A source file whose lines may begin inside a literal (a string, a heredoc body, a raw string, a
// template literal) is converted whole in memory, its literals are found by its grammar, and
// every line that begins inside one is put back as it was, so that rewriting a codebase's
// whitespace never changes a value the program computes. Lines that a comment keeps as they are
// (InlineExceptions), in any file, are put back the same way. Only for --in-place, --check and
// --diff, and only once a plain pass has shown that the file would change at all: most files
// never pay for a parse. Choosing the grammar is LiteralLines'; printing is the batch's.
#pragma once

#include <sys/stat.h>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/FileConversion.h"
#include "cli/LiteralLines.h"

namespace cli {

// The first `size` bytes of the regular file `fd` (fewer when it is shorter now), read from its
// start wherever it is positioned; false with errno set when it cannot be read.
bool ReadFileStart(int fd, std::uint64_t size, std::string& text);

// Converts the regular file `fd` (positioned anywhere; read from its start) as `task` asks, with
// the lines inside its literals (`language` None: none) and the lines its comments keep kept; a
// file with a disable-file comment is left alone. `status` is the file as it was opened. The file
// is known to change before its literals are looked at; a file too large to parse, or whose lines
// do not pair after the conversion, is left alone and `note` says why. A text that cannot hold a
// literal that spans lines gets the plain conversion, made from the text in hand; nothing (the
// caller streams it) when the text is too large to hold, or when --check -q needs no more than the
// plain pass already told.
std::optional<FileReport> ConvertGuardingLiterals(const FileTask& task, int fd,
                                                  const struct stat& status, Language language);

}  // namespace cli
