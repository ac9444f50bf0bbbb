// A line's finding is decided by where its first changed byte lies: in the line end or past the
// last line's end, among the blanks that trimming removes, in the indentation, or further in.
#include "cli/Findings.h"

#include <iterator>

#include "cli/Reporter.h"
#include "cli/UnifiedDiff.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view LineEndOf(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
        return line.substr(line.size() - 2);
    if (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        return line.substr(line.size() - 1);
    return {};
}

const char* LineEndName(std::string_view end) {
    return end == "\r\n" ? "CR LF" : end == "\r" ? "CR" : "LF";
}

}  // namespace

const char* KindName(FindingKind kind) {
    // In the order of FindingKind.
    static constexpr const char* kNames[] = {"indent", "spaces",        "tabs",        "trailing",
                                             "eol",    "final-newline", "blank-at-eof"};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kNames) ? kNames[index] : "";
}

Finding ClassifyLine(const TextOptions& options, std::uint64_t line, std::string_view before,
                     std::string_view after) {
    std::size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at])
        ++at;
    Finding finding;
    finding.line = line;
    finding.column = at + 1;
    const std::string_view end = LineEndOf(before);
    const std::size_t contentLength = before.size() - end.size();
    std::size_t kept = contentLength;  // the content without its trailing blanks
    while (kept > 0 && IsBlank(before[kept - 1]))
        --kept;
    std::size_t indentation = 0;
    while (indentation < contentLength && IsBlank(before[indentation]))
        ++indentation;

    if (after.empty() && options.hygiene.dropBlankLinesAtEnd) {
        finding.kind = FindingKind::BlankAtEnd;
        finding.message = "blank line at the end of the file";
    } else if (options.hygiene.removeFinalLineEnds && at >= contentLength && !end.empty() &&
               LineEndOf(after).empty()) {
        finding.kind = FindingKind::FinalNewline;
        finding.message = "line end at the end of the file";
    } else if (at >= contentLength && end.empty()) {
        finding.kind = FindingKind::FinalNewline;
        finding.message = "no line end at the end of the file";
    } else if (at >= contentLength) {
        finding.kind = FindingKind::Eol;
        finding.message = std::string(LineEndName(end)) + " line end";
    } else if (options.hygiene.trimTrailing && at >= kept) {
        finding.kind = FindingKind::Trailing;
        finding.message = "trailing whitespace";
    } else if (options.leadingOnly || at < indentation) {
        finding.kind = FindingKind::Indent;
        finding.message = before[at] == '\t'  ? "tab in indentation"
                          : before[at] == ' ' ? "spaces in indentation"
                                              : "indentation width";
    } else if (before[at] == '\t') {
        finding.kind = FindingKind::Tabs;
        finding.message = "tab to expand into spaces";
    } else {
        finding.kind = FindingKind::Spaces;
        finding.message = options.conversion.direction == TabsToSpaces
                              ? "spaces to strip"
                              : "spaces to compress into a tab";
    }
    return finding;
}

ChangeListing::ChangeListing(Output output, FindingFormat format, const std::string& path,
                             const TextOptions& options, const RuleNotes& notes)
    : output_(output),
      format_(format),
      rowPath_(output == Output::Rows ? RowPath(format, path) : std::string()),
      options_(options),
      notes_(notes),
      pairs_([this](std::string_view before, std::string_view after) { Pair(before, after); }) {
    if (output_ == Output::Diff)
        diff_ = std::make_unique<UnifiedDiff>(path, pending_);
}

ChangeListing::~ChangeListing() = default;

void ChangeListing::Pair(std::string_view before, std::string_view after) {
    ++line_;
    const bool differs = before != after;
    if (differs) {
        ++changedLines_;
        if (output_ == Output::Rows) {
            Finding finding = ClassifyLine(options_, line_, before, after);
            switch (finding.kind) {
                case FindingKind::Indent:
                    finding.rule = notes_.indent;
                    break;
                case FindingKind::Trailing:
                    finding.rule = notes_.trailing;
                    break;
                case FindingKind::Eol:
                    finding.rule = notes_.eol;
                    break;
                case FindingKind::FinalNewline:
                    finding.rule = notes_.finalNewline;
                    break;
                case FindingKind::Spaces:
                case FindingKind::Tabs:
                case FindingKind::BlankAtEnd:
                    break;
            }
            pending_ += FormatFinding(format_, rowPath_, finding, before, after);
        }
    }
    if (diff_)
        diff_->Pair(before, after, differs);
}

void ChangeListing::Finish() {
    pairs_.Finish();
    if (diff_)
        diff_->Finish();
}
