// Converting one named file (or "-", standard input) under one output mode: to a ByteSink, back
// into the file through safe::AtomicFileWriter, or only deciding whether it would change. What
// is printed, and in which order, is the batch's business; this returns a report.
#pragma once

#include <unistd.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/ByteSink.h"
#include "cli/CommandLine.h"
#include "cli/FileWalk.h"
#include "cli/Findings.h"
#include "cli/Reporter.h"  // QuotedName, for the reasons a file fails
#include "cli/UnfixableRules.h"
#include "engine/TextOptions.h"

namespace safe {
class AtomicFileWriter;
class CommitBatch;
struct WriteError;
}  // namespace safe

namespace cli {

// A large regular file converted to standard output may be cut at line ends into chunks that
// several threads convert at once, each with its own converter, written strictly in order.
constexpr std::size_t kSplitChunk = 256u << 10;     // small buffers, reused: fresh pages cost more
constexpr std::uint64_t kSplitMinimum = 32u << 20;  // below it threads cost more than they save

struct FileSplit {
    unsigned threads = 1;  // 1: one thread, as when the batch already converts files at once
    std::size_t chunk = kSplitChunk;
    std::uint64_t minimumSize = kSplitMinimum;
    // Tests: runs after the search for a zero byte and before the conversion, when the file
    // may still change; and the read the threads make, to change the file between two reads.
    std::function<void()> beforeConverting;
    ssize_t (*pread)(int fd, void* data, std::size_t size, off_t offset) = ::pread;
    // Tests: thread t of n converts chunks t, t + n, t + 2n, ..., so that no thread converts
    // two chunks in a row and what one chunk's converter keeps cannot reach the next chunk.
    bool chunksInRotation = false;
};

struct FileTask {
    std::string name;  // as given; "-" is standard input
    // Found by a walk or named in a list: opened from where it was found, with no symbolic link
    // on the way, and only while it is the regular file that was listed. Null: opened by `name`.
    const ListedFile* listed = nullptr;
    engine::TextOptions options;
    OutputMode mode = OutputMode::StandardOutput;
    FindingFormat format = FindingFormat::Names;  // Check: rows other than names go to output
    bool listChanges = false;    // Check: count the changed lines and write rows (off under -q)
    ByteSink* output = nullptr;  // StandardOutput, Diff, Check rows
    std::atomic<std::uint64_t>* bytesRead = nullptr;  // progress; may be null
    // Reached by a walk: a zero byte marks a file that is not text, passed over rather than
    // refused (a regular file's rows are listed only once it is known to be text).
    bool walked = false;
    RuleNotes notes;                // Check rows: the project's rule behind each kind of finding
    FileSplit split;                // StandardOutput, a regular file: how many threads may share it
    bool allowOwnerChange = false;  // InPlace: a file whose owner cannot be kept is replaced
    // InPlace: the replacement, once written whole, waits in this batch to be made durable with
    // others and exchanged (FileReport::awaitingCommit). Null: each file is committed at once.
    safe::CommitBatch* batch = nullptr;
    // Decided from the open file itself (its first line, its lines), never by its name again,
    // so that what decides is what is converted:
    // Tabs are syntax (a make file by any name, .gitmodules, *.tsv) or errors (YAML).
    bool keepIndentationWhereTabsMatter = false;
    bool inferWidth = false;  // tabs asked for without a width: the file's own indentation unit
    // --changed-since: the lines that may change (null: all); every other line is kept.
    const ChangedLines* changedLines = nullptr;
    // Say whether the text may hold a comment that keeps lines as they are (InlineExceptions).
    bool lookForExceptions = false;
    // Check, Diff: the rules no conversion fixes, each line that breaks one counted (and listed
    // where rows are); a line a comment keeps, or one --changed-since leaves alone, is exempt.
    UnfixableRules unfixable;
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
    // A listed file that is no longer what was listed (a link or another file in its place) is
    // not read at all; this says why. Neither a failure nor a change.
    std::string passedOver;
    // What --verbose tells of a file converted only in part, or left alone, and why.
    std::string note;
    bool mayHoldExceptions = false;  // lookForExceptions: a comment may keep lines as they are
    // Check, Diff: lines that break a rule no conversion fixes; the file fails --check for them
    // even when it would not change.
    std::uint64_t unfixableLines = 0;
    // FileTask::batch: the replacement waits there at `commitPlace`; the report holds once the
    // batch has committed it (AfterCommit), and what --verbose tells of a file that then fails.
    bool awaitingCommit = false;
    std::size_t commitPlace = 0;
    std::string noteIfNotReplaced;
};

// How much of a non-seekable input is held before anything is written, so that a zero byte
// within it refuses the whole input; beyond it the text streams and stops at a zero byte.
constexpr std::size_t kStreamHoldLimit = 16u << 20;

// The report of a file that was not converted: "<name>: <reason>".
FileReport FailedFile(const std::string& name, const std::string& reason);
// Why a file that holds a zero byte at `offset` was not converted, or converted only up to it.
std::string ZeroByteReason(std::uint64_t offset, bool partlyWritten);

// --in-place: commits `writer`, or, with a batch, prepares it and leaves it waiting there. An
// error is the file's failure, as from a commit.
safe::WriteError CommitReplacement(const FileTask& task, safe::AtomicFileWriter& writer,
                                   FileReport& report);
// The report of a file whose waiting replacement its batch committed with `error`: as it would
// have been had the file been committed on its own.
FileReport AfterCommit(const std::string& name, FileReport report, const safe::WriteError& error);

// --in-place first decides whether the file changes at all, and replaces only the file it read,
// only while that file is as it was read.
FileReport ConvertFile(const FileTask& task);

}  // namespace cli
