// The whole text is held twice (before and after) while the file is converted; a file past
// kLargestGuarded is left alone rather than converted without its literals known.
#include "cli/GuardedConversion.h"

#include "cli/InlineExceptions.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/ChangeDetector.h"
#include "cli/FileKinds.h"
#include "cli/Findings.h"
#include "cli/Reporter.h"
#include "engine/TextPipeline.h"
#include "posix/SafeReplace.h"

namespace cli {

using engine::TextOptions;
using engine::TextPipeline;

namespace {

// Parsing takes many times a text's size in memory and time: far more than a source file needs.
constexpr std::uint64_t kLargestGuarded = 16u << 20;

FileReport Failed(const std::string& name, const std::string& reason) {
    FileReport report;
    report.failed = true;
    report.regular = true;
    report.error = QuotedName(name) + ": " + reason;
    return report;
}

std::string Converted(const TextOptions& options, std::string_view source) {
    constexpr std::size_t kPiece = 256u << 10;
    TextPipeline pipeline(options);
    std::string out;
    out.reserve(source.size() + source.size() / 8);
    // Kept for the thread's next file: the room is only ever grown, never cleared.
    thread_local std::vector<unsigned char> room;
    const auto roomFor = [](std::size_t size) {
        if (room.size() < size)
            room.resize(size);
        return room.data();
    };
    for (std::size_t at = 0; at < source.size(); at += kPiece) {
        const std::size_t length = std::min(kPiece, source.size() - at);
        unsigned char* const into = roomFor(pipeline.MaxFeedOutput(length));
        const std::size_t made =
            pipeline.Feed(reinterpret_cast<const unsigned char*>(source.data() + at), length, into);
        out.append(reinterpret_cast<const char*>(into), made);
    }
    unsigned char* const into = roomFor(pipeline.MaxFinishOutput());
    out.append(reinterpret_cast<const char*>(into), pipeline.Finish(into));
    return out;
}

bool Put(const FileTask& task, const std::string& text, FileReport& report) {
    if (text.empty() ||
        task.output->Put(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        return true;
    report.failed = report.outputFailed = true;
    return false;
}

bool HoldsQuote(std::string_view text) {
    return text.find('"') != std::string_view::npos || text.find('\'') != std::string_view::npos;
}

// Whether a line end lies inside a quoted string on its line: a backslash before it (blanks
// between are joined too by compilers), on a line that holds a quote, is the only way a C, C++,
// JavaScript or Python string goes on to the next line.
bool QuoteContinuedByBackslash(std::string_view text) {
    for (std::size_t at = text.find('\\'); at != std::string_view::npos;
         at = text.find('\\', at + 1)) {
        const std::size_t next = text.find_first_not_of(" \t", at + 1);
        if (next != std::string_view::npos && text[next] != '\n' && text[next] != '\r')
            continue;
        const std::size_t end = text.find_last_of("\r\n", at);
        const std::size_t start = end == std::string_view::npos ? 0 : end + 1;
        if (HoldsQuote(text.substr(start, at - start)))
            return true;
    }
    return false;
}

// Whether `text` may hold a C++ raw string: R" that follows no name, or only the prefixes L, u, U
// and u8 (so that "ERROR" is none). On the safe side: in a comment or a string it counts too.
bool MayHoldRawString(std::string_view text) {
    const auto isNamePart = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || static_cast<unsigned char>(c) >= 0x80;
    };
    for (std::size_t at = text.find("R\""); at != std::string_view::npos;
         at = text.find("R\"", at + 1)) {
        std::size_t start = at;
        while (start > 0 && isNamePart(text[start - 1]) && at - start < 3)
            --start;
        if (start > 0 && isNamePart(text[start - 1]))
            continue;
        const std::string_view prefix = text.substr(start, at - start);
        if (prefix.empty() || prefix == "L" || prefix == "u" || prefix == "U" || prefix == "u8")
            return true;
    }
    return false;
}

// Whether `text` can hold a literal that spans lines at all, decided from the bytes alone and on
// the safe side: in C and C++ only a raw string or a backslash-continued string can, in Go only
// a raw string, in JavaScript and TypeScript only a template or a backslash-continued string, in
// Python only a triple-quoted or a backslash-continued one. Most files of a large C tree then
// need no parse. Shell, Perl, Ruby and Rust strings may span lines anywhere: always parsed.
bool MaySpanLines(Language language, std::string_view text) {
    constexpr auto npos = std::string_view::npos;
    switch (language) {
        case Language::C:
        case Language::Cpp:
            return MayHoldRawString(text) || QuoteContinuedByBackslash(text);
        case Language::Go:
            return text.find('`') != npos;
        case Language::JavaScript:
        case Language::TypeScript:
        case Language::Tsx:
            return text.find('`') != npos || QuoteContinuedByBackslash(text);
        case Language::Python:
            return text.find("'''") != npos || text.find("\"\"\"") != npos ||
                   QuoteContinuedByBackslash(text);
        default:
            return true;
    }
}

// Whether the file `fd`, too large to hold, has a piece of whole lines of which `holds` is true
// (every test given here stays within a line), so memory stays at one piece whatever the file's
// size. A line longer than a piece counts. False with errno set when the file cannot be read.
template <typename Test>
bool LargeFileHolds(int fd, const Test& holds, bool& spans) {
    std::string piece;
    std::uint64_t offset = 0;
    std::size_t carried = 0;  // the start of a line that the last piece cut
    for (;;) {
        piece.resize(carried + kLargestGuarded);
        ssize_t got;
        do
            got = ::pread(fd, piece.data() + carried, kLargestGuarded, static_cast<off_t>(offset));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return false;
        offset += static_cast<std::uint64_t>(got);
        piece.resize(carried + static_cast<std::size_t>(got));
        const bool last = got == 0;
        const std::size_t lineEnd = piece.find_last_of("\r\n");
        const std::size_t whole = last                           ? piece.size()
                                  : lineEnd == std::string::npos ? 0
                                                                 : lineEnd + 1;
        if (holds(std::string_view(piece).substr(0, whole))) {
            spans = true;
            return true;
        }
        if (last) {
            spans = false;
            return true;
        }
        if (whole == 0 && piece.size() >= kLargestGuarded) {
            spans = true;  // a line of 16 MiB or more
            return true;
        }
        piece.erase(0, whole);
        carried = piece.size();
    }
}

// A run of lines joined by backslashes at their ends (a macro's definition), in which a C or C++
// string may go on from one line to the next: lines [first, last], bytes [begin, end).
struct JoinedRun {
    std::size_t first = 0, last = 0, begin = 0, end = 0;
    bool directive = false;            // its first line is a preprocessor directive
    bool blankAfterBackslash = false;  // a backslash followed by blanks, which compilers join too
};

// For C and C++ without a raw string: the runs of joined lines in which a line the conversion
// changed may lie in a string. A string goes on past a line end only by a backslash there, so a
// changed line is in question only when it ends with one, or follows one, in a run that holds a
// quote; other changed lines are code whatever the rest of the file holds. On the safe side: any
// quote in the run counts, in a comment too. Nothing when the lines do not pair one for one.
std::optional<std::vector<JoinedRun>> RunsToParse(std::string_view source,
                                                  std::string_view converted) {
    const auto lineAt = [](std::string_view text, std::size_t at) {
        const std::size_t end = text.find('\n', at);
        return text.substr(at, end == std::string_view::npos ? text.size() - at : end + 1 - at);
    };
    std::vector<JoinedRun> runs;
    JoinedRun run;
    bool continued = false;   // the line before ends with a backslash
    bool quoteInRun = false;  // a line of the run so far holds a quote
    bool needed = false;      // a changed line of the run may lie in a string
    std::size_t from = 0, to = 0;
    for (std::size_t line = 0; from < source.size() || to < converted.size(); ++line) {
        if (from >= source.size() || to >= converted.size())
            return std::nullopt;
        const std::string_view before = lineAt(source, from), after = lineAt(converted, to);
        if (!continued) {
            run = JoinedRun();
            run.first = line;
            run.begin = from;
            const std::size_t text = before.find_first_not_of(" \t");
            run.directive = text != std::string_view::npos && before[text] == '#';
            needed = false;
        }
        from += before.size();
        to += after.size();
        const std::size_t content = before.find_last_not_of(" \t\r\n");
        const bool backslash = content != std::string_view::npos && before[content] == '\\';
        if (backslash && before.find_first_not_of("\r\n", content + 1) != std::string_view::npos)
            run.blankAfterBackslash = true;
        const bool quoted = quoteInRun || HoldsQuote(before);
        if (before != after && ((continued && quoteInRun) || (backslash && quoted)))
            needed = true;
        quoteInRun = backslash && quoted;
        continued = backslash;
        if (!continued || from >= source.size()) {
            run.last = line;
            run.end = from;
            if (needed)
                runs.push_back(run);
            continued = false;
        }
    }
    return runs;
}

// Whether the text before `at` may leave a block comment open there, on the safe side: the last
// "/*" anywhere before it is not closed before it.
bool MayBeInBlockComment(std::string_view text, std::size_t at) {
    if (at < 2)
        return false;
    const std::size_t open = text.rfind("/*", at - 2);
    if (open == std::string_view::npos)
        return false;
    const std::size_t close = text.find("*/", open + 2);
    return close == std::string_view::npos || close + 2 > at;
}

// The lines of a C or C++ text without raw strings that begin inside a literal, found by parsing
// only the macros whose changed lines may lie in one: a macro begins outside any string, and
// outside any comment where no comment is open before it. Anything else parses the whole text.
ProtectedLines FindProtectedCLines(Language language, std::string_view source,
                                   std::string_view converted) {
    const std::optional<std::vector<JoinedRun>> runs = RunsToParse(source, converted);
    const bool alone = runs && std::all_of(runs->begin(), runs->end(), [&](const JoinedRun& run) {
                           return run.directive && !MayBeInBlockComment(source, run.begin);
                       });
    if (!alone)
        return FindProtectedLines(language, source);
    ProtectedLines found;
    for (const JoinedRun& run : *runs) {
        if (run.blankAfterBackslash) {
            // Joined where a parser sees no join: every line after the first is kept.
            found.spans.push_back({run.first + 1, run.last});
            continue;
        }
        const ProtectedLines inRun =
            FindProtectedLines(language, source.substr(run.begin, run.end - run.begin));
        if (!inRun.problem.empty())
            return FindProtectedLines(language, source);
        for (const LineSpan& span : inRun.spans)
            found.spans.push_back({run.first + span.first, run.first + span.last});
    }
    return found;
}

// The lines of `text` (as the conversion counts them) that lie wholly outside `changed`'s
// ranges, which count lines as git does (each ending at LF): the lines kept as they are.
std::vector<LineSpan> UnchangedLines(std::string_view text, const ChangedLines& changed) {
    const std::vector<std::size_t> starts = LineStartsOf(text);
    const std::size_t lines = text.empty() ? 0 : starts.size();
    std::vector<std::size_t> gitStarts{0};
    for (std::size_t at = text.find('\n'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('\n', at + 1))
        gitStarts.push_back(at + 1);
    std::vector<bool> touched(lines, false);
    const auto lineOf = [&](std::size_t offset) {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                        starts.begin()) -
               1;
    };
    for (const ChangedLines::Range& range : changed.ranges) {
        if (text.empty() || range.first >= gitStarts.size())
            continue;
        const std::size_t from = gitStarts[range.first];
        const std::size_t to =
            range.last + 1 < gitStarts.size() ? gitStarts[range.last + 1] : text.size();
        for (std::size_t line = lineOf(from); line < lines && line <= lineOf(to - 1); ++line)
            touched[line] = true;
    }
    std::vector<LineSpan> kept;
    for (std::size_t line = 0; line < lines; ++line) {
        if (touched[line])
            continue;
        if (!kept.empty() && kept.back().last + 1 == line)
            kept.back().last = line;
        else
            kept.push_back({line, line});
    }
    return kept;
}

}  // namespace

bool ReadFileStart(int fd, std::uint64_t size, std::string& text) {
    text.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got =
            ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;  // shorter than it was: the writer's size check refuses to replace it
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return true;
}

std::optional<FileReport> ConvertGuardingLiterals(const FileTask& task, int fd,
                                                  const struct stat& status, Language language) {
    FileReport report;
    report.regular = true;
    const bool sourceCode = language != Language::None;
    const bool someLines = task.changedLines && !task.changedLines->wholeFile;
    const std::string kind(LanguageName(language));
    if (static_cast<std::uint64_t>(status.st_size) > kLargestGuarded) {
        // Looked at piece by piece, never held whole; streamed by the caller when no literal
        // can span lines and no comment keeps a line.
        bool spans = false, excepted = false;
        if (sourceCode &&
            !LargeFileHolds(
                fd, [language](std::string_view piece) { return MaySpanLines(language, piece); },
                spans))
            return Failed(task.name, std::strerror(errno));
        if (!spans && !LargeFileHolds(fd, MayHoldInlineException, excepted))
            return Failed(task.name, std::strerror(errno));
        if (spans) {
            report.note =
                "a " + kind + " file over 16 MiB, too large to find its literals in; left alone";
        } else if (someLines) {
            report.note =
                "a file over 16 MiB, too large to change only some of its lines in; "
                "left alone";
        } else if (excepted) {
            report.note =
                "a file over 16 MiB that may hold comments keeping lines as they are, "
                "too large to follow them; left alone";
        } else {
            return std::nullopt;
        }
        return report;
    }
    std::string source;
    if (!ReadFileStart(fd, static_cast<std::uint64_t>(status.st_size), source))
        return Failed(task.name, std::strerror(errno));
    const InlineExceptions exceptions = FindInlineExceptions(source);
    if (exceptions.wholeFile) {
        report.note = "a disable-file comment keeps it as it is; left alone";
        return report;
    }
    // Without a literal that spans lines, or an exception, the plain conversion is the right
    // one, made here from the text in hand; --check -q needs no more than the plain pass already
    // told.
    const bool spans = sourceCode && MaySpanLines(language, source);
    if (!spans && !exceptions.Any() && !someLines && task.mode == OutputMode::Check &&
        !task.listChanges)
        return std::nullopt;
    if (std::memchr(source.data(), 0, source.size()) != nullptr) {
        report.note = "holds a zero byte since it was read; left alone";
        return report;
    }
    // --check and --diff also count the lines that break a rule no conversion fixes, but for
    // the lines a comment keeps or --changed-since leaves alone.
    const bool unfixable = task.unfixable.Any() && task.mode != OutputMode::InPlace &&
                           task.mode != OutputMode::StandardOutput;
    std::string converted = Converted(task.options, source);
    if (converted == source && !unfixable)
        return report;
    KeptLines kept;
    const bool cString =
        (language == Language::C || language == Language::Cpp) && !MayHoldRawString(source);
    if (spans && converted != source) {
        const ProtectedLines found = cString ? FindProtectedCLines(language, source, converted)
                                             : FindProtectedLines(language, source);
        if (!found.problem.empty()) {
            report.note = found.problem + "; left alone";
            return report;
        }
        if (!found.spans.empty()) {
            kept = KeepProtectedLines(source, converted, found.spans);
            if (!kept.problem.empty()) {
                report.note = kept.problem + "; left alone";
                return report;
            }
        } else {
            kept.text = std::move(converted);
        }
    } else {
        kept.text = std::move(converted);
    }
    if (kept.undone > 0) {
        report.note = std::to_string(kept.undone) + (kept.undone == 1 ? " line" : " lines") +
                      " inside " + kind + " literals left as they are";
    }
    if (!exceptions.spans.empty()) {
        const KeptLines byComment = KeepProtectedLines(source, kept.text, exceptions.spans, false);
        if (!byComment.problem.empty()) {
            report.note = "the lines its comments keep cannot be put back; left alone";
            report.changed = false;
            return report;
        }
        kept.text = byComment.text;
        if (byComment.undone > 0) {
            report.note += std::string(report.note.empty() ? "" : "; ") +
                           std::to_string(byComment.undone) +
                           (byComment.undone == 1 ? " line" : " lines") +
                           " kept as they are by disable comments";
        }
    }
    std::vector<LineSpan> exempt = exceptions.spans;
    if (someLines) {
        // Only the lines changed since the revision may change: the others are put back.
        const std::vector<LineSpan> unchangedLines = UnchangedLines(source, *task.changedLines);
        exempt.insert(exempt.end(), unchangedLines.begin(), unchangedLines.end());
        std::sort(exempt.begin(), exempt.end(),
                  [](const LineSpan& a, const LineSpan& b) { return a.first < b.first; });
        const KeptLines unchanged = KeepProtectedLines(source, kept.text, unchangedLines, false);
        if (!unchanged.problem.empty()) {
            report.note = "its unchanged lines cannot be put back; left alone";
            return report;
        }
        kept.text = unchanged.text;
    }
    report.changed = kept.text != source;
    if (!report.changed && !unfixable)
        return report;

    switch (task.mode) {
        case OutputMode::Check:
        case OutputMode::Diff: {
            const bool diff = task.mode == OutputMode::Diff;
            if (!diff && !task.listChanges && !unfixable)
                break;
            ChangeListing listing(diff ? ChangeListing::Output::Diff
                                  : task.listChanges && task.format != FindingFormat::Names
                                      ? ChangeListing::Output::Rows
                                      : ChangeListing::Output::CountOnly,
                                  task.format, task.name, task.options, task.notes);
            listing.LookFor(task.unfixable, &exempt);
            listing.Take(reinterpret_cast<const unsigned char*>(source.data()), source.size(),
                         reinterpret_cast<const unsigned char*>(kept.text.data()),
                         kept.text.size());
            listing.Finish();
            report.changedLines = listing.changedLines();
            report.unfixableLines = listing.unfixableLines();
            Put(task, listing.Pending(), report);
            break;
        }
        case OutputMode::InPlace: {
            safe::AtomicFileWriter writer;
            writer.AllowOwnerChange(task.allowOwnerChange);
            safe::ExpectedFile expected = safe::ExpectedFile::ReadFrom(status);
            expected.descriptor = fd;
            if (safe::WriteError error = writer.Open(task.name, &expected))
                return Failed(task.name, error.reason);
            report.links = writer.linkCount();
            if (safe::WriteError error = writer.Write(kept.text.data(), kept.text.size()))
                return Failed(task.name, error.reason);
            if (safe::WriteError error = CommitReplacement(task, writer, report))
                return Failed(task.name, error.reason);
            break;
        }
        case OutputMode::StandardOutput:
            Put(task, kept.text, report);
            break;
    }
    return report;
}

}  // namespace cli
