// The whole text is held twice (before and after) while the file is converted; a file past
// kLargestGuarded is left alone rather than converted without its literals known.
#include "cli/GuardedConversion.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/ChangeDetector.h"
#include "cli/FileKinds.h"
#include "cli/Findings.h"
#include "cli/Reporter.h"
#include "engine/TextPipeline.h"
#include "posix/SafeReplace.h"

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

// The whole file, or false with errno set.
bool ReadWhole(int fd, std::uint64_t size, std::string& text) {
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

std::string Converted(const TextOptions& options, std::string_view source) {
    constexpr std::size_t kPiece = 256u << 10;
    TextPipeline pipeline(options);
    std::string out;
    std::string room;
    for (std::size_t at = 0; at < source.size(); at += kPiece) {
        const std::size_t length = std::min(kPiece, source.size() - at);
        room.resize(pipeline.MaxFeedOutput(length));
        const std::size_t made =
            pipeline.Feed(reinterpret_cast<const unsigned char*>(source.data() + at), length,
                          reinterpret_cast<unsigned char*>(room.data()));
        out.append(room.data(), made);
    }
    room.resize(pipeline.MaxFinishOutput());
    out.append(room.data(), pipeline.Finish(reinterpret_cast<unsigned char*>(room.data())));
    return out;
}

bool Put(const FileTask& task, const std::string& text, FileReport& report) {
    if (text.empty() ||
        task.output->Put(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        return true;
    report.failed = report.outputFailed = true;
    return false;
}

// Whether a line end lies inside a quoted string on its line: a backslash right before it, on a
// line that holds a quote, is the only way a C, C++, JavaScript or Python string goes on to the
// next line.
bool QuoteContinuedByBackslash(std::string_view text) {
    for (std::size_t at = text.find('\\'); at != std::string_view::npos;
         at = text.find('\\', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] != '\n' && text[at + 1] != '\r')
            continue;
        const std::size_t end = text.find_last_of("\r\n", at);
        const std::size_t start = end == std::string_view::npos ? 0 : end + 1;
        if (text.substr(start, at - start).find_first_of("\"'") != std::string_view::npos)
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
            return text.find("R\"") != npos || QuoteContinuedByBackslash(text);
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

}  // namespace

Language LanguageOfFile(const std::string& name, int fd) {
    const Language byName = LanguageFor(name, {});
    if (byName != Language::None || !file_kinds::FirstLineMatters(name))
        return byName;
    char start[256];
    const ssize_t got = ::pread(fd, start, sizeof start, 0);
    if (got <= 0)
        return Language::None;
    std::string_view line(start, static_cast<std::size_t>(got));
    return LanguageFor(name, line.substr(0, std::min(line.find_first_of("\r\n"), line.size())));
}

std::optional<FileReport> ConvertGuardingLiterals(const FileTask& task, int fd,
                                                  const struct stat& status, Language language) {
    FileReport report;
    report.regular = true;
    const std::string kind(LanguageName(language));
    std::string source;
    if (!ReadWhole(fd, static_cast<std::uint64_t>(status.st_size), source))
        return Failed(task.name, std::strerror(errno));
    if (!MaySpanLines(language, source))
        return std::nullopt;
    if (static_cast<std::uint64_t>(status.st_size) > kLargestGuarded) {
        report.note =
            "a " + kind + " file over 16 MiB, too large to find its literals in; left alone";
        return report;
    }
    if (std::memchr(source.data(), 0, source.size()) != nullptr) {
        report.note = "holds a zero byte since it was read; left alone";
        return report;
    }
    const std::string converted = Converted(task.options, source);
    if (converted == source)
        return report;
    const ProtectedLines found = FindProtectedLines(language, source);
    if (!found.problem.empty()) {
        report.note = found.problem + "; left alone";
        return report;
    }
    KeptLines kept = KeepProtectedLines(source, converted, found.spans);
    if (!kept.problem.empty()) {
        report.note = kept.problem + "; left alone";
        return report;
    }
    if (kept.undone > 0) {
        report.note = std::to_string(kept.undone) + (kept.undone == 1 ? " line" : " lines") +
                      " inside " + kind + " literals left as they are";
    }
    report.changed = kept.text != source;
    if (!report.changed)
        return report;

    switch (task.mode) {
        case OutputMode::Check:
        case OutputMode::Diff: {
            const bool diff = task.mode == OutputMode::Diff;
            if (!diff && !task.listChanges)
                break;
            ChangeListing listing(diff ? ChangeListing::Output::Diff
                                  : task.format != FindingFormat::Names
                                      ? ChangeListing::Output::Rows
                                      : ChangeListing::Output::CountOnly,
                                  task.format, task.name, task.options, task.notes);
            listing.Before(reinterpret_cast<const unsigned char*>(source.data()), source.size());
            listing.After(reinterpret_cast<const unsigned char*>(kept.text.data()),
                          kept.text.size());
            listing.Finish();
            report.changedLines = listing.changedLines();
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
            if (safe::WriteError error = writer.Commit())
                return Failed(task.name, error.reason);
            break;
        }
        case OutputMode::StandardOutput:
            Put(task, kept.text, report);
            break;
    }
    return report;
}
