// A line's finding is decided by where its first changed byte lies: in the line end or past the
// last line's end, among the blanks that trimming removes, in the indentation, or further in.
#include "cli/Findings.h"

#include <algorithm>
#include <iterator>

#include "cli/LiteralLines.h"
#include "cli/Reporter.h"
#include "cli/UnfixableRules.h"
#include "cli/UnifiedDiff.h"

namespace cli {

using engine::TabsToSpaces;
using engine::TextOptions;

namespace {

// The messages are set for every row: literals of known length spare measuring them each time.
using namespace std::string_view_literals;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// CR LF is tested first, so "a\r\n" yields both bytes rather than only the LF; a lone CR or LF
// yields one byte, and a line with no end (the text's last) yields an empty view.
std::string_view LineEndOf(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
        return line.substr(line.size() - 2);
    if (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        return line.substr(line.size() - 1);
    return {};
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Only called with a non-empty end, so anything that is neither CR LF nor CR is named LF.
std::string_view LineEndName(std::string_view end) {
    return end == "\r\n" ? "CR LF"sv : end == "\r" ? "CR"sv : "LF"sv;
}

}  // namespace

// An out-of-range value gives an empty name instead of reading past the table.
std::string_view KindWord(FindingKind kind) {
    // In the order of FindingKind; each ends in a zero byte, for KindName.
    static constexpr std::string_view kNames[] = {"indent",       "spaces",  "tabs",
                                                  "trailing",     "eol",     "final-newline",
                                                  "blank-at-eof", "charset", "max-line-length"};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kNames) ? kNames[index] : "";
}

// The view's data() is a C string only because every entry in the table is a string literal.
const char* KindName(FindingKind kind) {
    return KindWord(kind).data();
}

// The checks run in a fixed order, so a line gets only the first kind that applies: a byte order
// mark, a dropped line, a line end removed or added at the end, another line end, trailing blanks,
// indentation, then a tab or spaces inside the line. For example, before "  x \n" and after "
// x\n" give at 3, contentLength 4, kept 3 and indentation 2; with trimTrailing on, that is
// Trailing at column 4.
void ClassifyLine(const TextOptions& options, std::uint64_t line, std::string_view before,
                  std::string_view after, Finding& finding) {
    // When one side is a prefix of the other, `at` is the shorter side's length. So a change that
    // only adds or drops a line end lands at or past contentLength.
    const std::size_t at =
        FirstDifference(before.data(), after.data(), std::min(before.size(), after.size()));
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

    const auto marked = [](std::string_view text) { return text.substr(0, 3) == kUtf8Mark; };
    // Only the first line can hold the mark; it decides the kind before any other change in that
    // line, and its column is always 1.
    if (line == 1 && marked(before) != marked(after)) {
        finding.kind = FindingKind::Charset;
        finding.column = 1;
        finding.message = marked(before) ? "byte order mark"sv : "no byte order mark"sv;
    } else if (after.empty() && options.hygiene.dropBlankLinesAtEnd) {
        finding.kind = FindingKind::BlankAtEnd;
        finding.message = "blank line at the end of the file"sv;
    } else if (options.hygiene.removeFinalLineEnds && at >= contentLength && !end.empty() &&
               LineEndOf(after).empty()) {
        finding.kind = FindingKind::FinalNewline;
        finding.message = "line end at the end of the file"sv;
    } else if (at >= contentLength && end.empty()) {
        finding.kind = FindingKind::FinalNewline;
        finding.message = "no line end at the end of the file"sv;
    } else if (at >= contentLength) {
        finding.kind = FindingKind::Eol;
        finding.message = LineEndName(end);
        finding.message += " line end"sv;
    } else if (options.hygiene.trimTrailing && at >= kept) {
        finding.kind = FindingKind::Trailing;
        finding.message = "trailing whitespace"sv;
    } else if (options.leadingOnly || at < indentation) {
        finding.kind = FindingKind::Indent;
        finding.message = before[at] == '\t'  ? "tab in indentation"sv
                          : before[at] == ' ' ? "spaces in indentation"sv
                                              : "indentation width"sv;
    } else if (before[at] == '\t') {
        finding.kind = FindingKind::Tabs;
        finding.message = "tab to expand into spaces"sv;
    } else {
        finding.kind = FindingKind::Spaces;
        finding.message = options.conversion.direction == TabsToSpaces
                              ? "spaces to strip"sv
                              : "spaces to compress into a tab"sv;
    }
}

// differing_ exists from the start, so Take goes to DifferingLines unless LookFor drops it.
// rowPath_ is only worked out when rows are written.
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
    differing_ = MakeDiffering(0);
}

// CountOnly leaves both handlers empty, so only the count of changed lines is kept.
std::unique_ptr<DifferingLines> ChangeListing::MakeDiffering(std::uint64_t linesBefore) {
    DifferingLines::Handler differ;
    DifferingLines::AlikeHandler alike;
    if (output_ == Output::Diff) {
        differ = [this](std::uint64_t, std::string_view before, std::string_view after) {
            diff_->Pair(before, after, true);
        };
        alike = [this](std::string_view lines) { diff_->Alike(lines); };
    } else if (output_ == Output::Rows) {
        differ = [this](std::uint64_t line, std::string_view before, std::string_view after) {
            AddRow(line, before, after);
        };
    }
    // The diff counts its own lines, at LFs only.
    return std::make_unique<DifferingLines>(std::move(differ), std::move(alike),
                                            output_ != Output::Diff, linesBefore);
}

// The previous DifferingLines is discarded here, so its changed lines only reach the total if
// FinishPart ran before this call.
void ChangeListing::StartPart(std::uint64_t linesBefore) {
    differing_ = MakeDiffering(linesBefore);
}

// This adds to the total, so the counts of several parts accumulate.
void ChangeListing::FinishPart() {
    differing_->Finish();
    changedLines_ += differing_->changedLines();
}

// Without differing_, each side's bytes go to LinePairs, which calls Pair once per matched pair of
// lines.
void ChangeListing::Take(const unsigned char* before, std::size_t beforeSize,
                         const unsigned char* after, std::size_t afterSize) {
    if (differing_) {
        differing_->Take(before, beforeSize, after, afterSize);
        return;
    }
    pairs_.Before(before, beforeSize);
    pairs_.After(after, afterSize);
}

ChangeListing::~ChangeListing() = default;

void ChangeListing::Pair(std::string_view before, std::string_view after) {
    // line_ numbers the pairs from 1, in step with the scan's line numbers.
    ++line_;
    const bool differs = before != after;
    if (differs) {
        ++changedLines_;
        if (output_ == Output::Rows)
            AddRow(line_, before, after);
    }
    if (unfixable_) {
        unfixable_->Feed(reinterpret_cast<const unsigned char*>(before.data()), before.size());
        TakeUnfixable(before);
        // A last line with no line end gets its findings only when the text ends, so Finish hands
        // it to TakeUnfixable.
        if (!before.empty() && before.back() != '\n' && before.back() != '\r')
            lastLine_ = before;  // the text's last line, which ends only when the text does
    }
    if (diff_)
        diff_->Pair(before, after, differs);
}

void ChangeListing::AddRow(std::uint64_t line, std::string_view before, std::string_view after) {
    Finding& finding = row_;
    ClassifyLine(options_, line, before, after, finding);
    // ClassifyLine leaves the rule alone, so the previous row's rule must be cleared. Spaces,
    // Tabs, BlankAtEnd and LineLength rows name no rule.
    finding.rule.clear();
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
        case FindingKind::Charset:
            finding.rule = notes_.charset;
            break;
        case FindingKind::LineLength:
        case FindingKind::Spaces:
        case FindingKind::Tabs:
        case FindingKind::BlankAtEnd:
            break;
    }
    AppendFinding(pending_, format_, rowPath_, finding, before, after);
}

// This must come before the first Take. With no rules nothing changes, and the cheaper
// DifferingLines path stays in use.
void ChangeListing::LookFor(const UnfixableRules& rules, const std::vector<LineSpan>* exempt) {
    if (!rules.Any())
        return;
    differing_.reset();  // the rules look at every line
    unfixable_ = std::make_unique<UnfixableScan>(rules, options_);
    exempt_ = exempt;
}

bool ChangeListing::Exempt(std::uint64_t line) {
    if (!exempt_)
        return false;
    const std::uint64_t index = line - 1;
    while (exemptAt_ < exempt_->size() && (*exempt_)[exemptAt_].last < index)
        ++exemptAt_;
    return exemptAt_ < exempt_->size() && (*exempt_)[exemptAt_].first <= index;
}

// The scan's findings are of the line just fed (a line ends with its line end, or at the text's
// end): `line` is that line as it stands, and stays so, as no fix is offered.
void ChangeListing::TakeUnfixable(std::string_view line) {
    // Several findings on one line count it once. This relies on findings of the same line lying
    // next to each other; `counted` starts at 0, which no line from 1 can equal.
    std::vector<Finding>& found = unfixable_->Found();
    std::uint64_t counted = 0;
    for (const Finding& finding : found) {
        if (Exempt(finding.line))
            continue;
        if (finding.line != counted) {
            ++unfixableLines_;
            counted = finding.line;
        }
        if (output_ == Output::Rows)
            pending_ += FormatFinding(format_, rowPath_, finding, line, line);
    }
    found.clear();
}

// On the DifferingLines path the total is set here rather than added to. Otherwise pairs_ is
// flushed first, so its last pair is fed before the scan finishes and reports on lastLine_.
void ChangeListing::Finish() {
    if (differing_) {
        differing_->Finish();
        changedLines_ = differing_->changedLines();
        if (diff_)
            diff_->Finish();
        return;
    }
    pairs_.Finish();
    if (unfixable_) {
        unfixable_->Finish();
        TakeUnfixable(lastLine_);
    }
    if (diff_)
        diff_->Finish();
}

}  // namespace cli
