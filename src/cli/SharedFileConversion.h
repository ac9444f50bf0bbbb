// A large regular file converted to standard output by several threads at once, its bytes
// written in order: the same bytes one pass gives, sooner. FileConversion.cpp decides when.
#pragma once

#include <sys/stat.h>
#include <cstdint>
#include <optional>

#include "cli/FileConversion.h"

namespace cli {

// Reads up to `size` bytes at `at` with split.pread, retrying interruptions and short reads:
// fewer than `size` only at the end of the file. Returns the count or -1.
ssize_t ReadAt(const FileSplit& split, int fd, unsigned char* data, std::size_t size,
               std::uint64_t at);

// Where a regular file to standard output starts when it is large enough to share among
// threads; nothing when one thread converts it.
std::optional<std::uint64_t> SplitFrom(const FileTask& task, int fd, const struct stat& status);

// Converts the `size` bytes of the regular file `fd` from offset `base` on (reading on past them
// if the file has grown) to task.output, with task.split.threads threads. Standard input is left
// positioned where the bytes written end, as reading it would leave it.
FileReport ConvertShared(const FileTask& task, int fd, std::uint64_t base, std::uint64_t size);

}  // namespace cli
