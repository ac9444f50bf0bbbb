// --check of a large regular file that counts its changed lines or writes a row for each, and
// --diff of one, shared by threads: the same count, rows, diff and verdict as the first pass and
// the listing of one thread. FileConversion.cpp decides when.
#pragma once

#include <cstdint>

#include "cli/FileConversion.h"

namespace cli {

// Whether the listing of `task` (--check with its count or rows, or --diff) may be cut at LFs into
// parts listed each on its own: its conversion holds nothing past a line end and nothing at the
// text's start, and no rule that no conversion fixes is looked for.
bool ListingMayBeShared(const FileTask& task);

// Lists the regular file `fd` (`size` bytes when opened, read from its start and on to its end)
// with task.split.threads threads. `scanned` gets what the first pass tells: a zero byte (then
// nothing is listed), a comment that may keep lines, whether the text changes. The returned
// report is the listing's; rows or diff text are written only when the whole file is known to be
// text with no such comment.
FileReport ListShared(const FileTask& task, int fd, std::uint64_t size, FileReport& scanned);

}  // namespace cli
