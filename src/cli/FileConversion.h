// Converting one named file (or "-", standard input) under one output mode: to a ByteSink, back
// into the file through safe::AtomicFileWriter, or only deciding whether it would change. What
// is printed, and in which order, is the batch's business; this returns a report.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "cli/ByteSink.h"
#include "cli/CommandLine.h"
#include "cli/Findings.h"
#include "engine/TextOptions.h"

struct FileTask {
    std::string name;  // as given; "-" is standard input
    TextOptions options;
    OutputMode mode = OutputMode::StandardOutput;
    FindingFormat format = FindingFormat::Names;  // Check: rows other than names go to output
    bool listChanges = false;    // Check: count the changed lines and write rows (off under -q)
    ByteSink* output = nullptr;  // StandardOutput, Diff, Check rows
    std::atomic<std::uint64_t>* bytesRead = nullptr;  // progress; may be null
    // Reached by a walk: a zero byte marks a file that is not text, passed over rather than
    // refused (a regular file's rows are listed only once it is known to be text).
    bool walked = false;
    RuleNotes notes;  // Check rows: the project's rule behind each kind of finding
};

struct FileReport {
    bool failed = false;        // the file was not converted (or not wholly); `error` says why
    bool outputFailed = false;  // the ByteSink refused bytes: standard output is gone
    bool zeroByte = false;      // failed because the file holds a zero byte
    bool changed = false;       // InPlace, Check, Diff: the converted text differs from the file
    std::uint64_t changedLines = 0;  // Check (when counted) and Diff: lines that differ
    bool regular = false;            // a regular file, which --in-place could rewrite
    std::string error;               // "<name>: <reason>", without the program's name
    unsigned long links = 1;         // InPlace: the names the replaced file had; the others keep it
};

// How much of a non-seekable input is held before anything is written, so that a zero byte
// within it refuses the whole input; beyond it the text streams and stops at a zero byte.
constexpr std::size_t kStreamHoldLimit = 16u << 20;

// --in-place first decides whether the file changes at all, and replaces only the file it read,
// only while that file is as it was read.
FileReport ConvertFile(const FileTask& task);

// `name` as messages show it: as it is, or, when it holds control characters, quoted the way GNU
// tools quote it for a shell.
std::string QuotedName(const std::string& name);
