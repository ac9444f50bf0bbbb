// What --check says about one file, line by line: for each line that would change, the line, the
// column of its first byte that would change, and the kind of change, handed to the Reporter to
// be written for a person (gcc), for CI annotations (github), for programs (json) or as one
// document for the whole run that code-scanning and quality tools read (sarif, checkstyle,
// codeclimate). Also what
// --diff needs: the same line pairs, turned into a unified diff (UnifiedDiff). Fed the text before
// and after the conversion as both stream; what it has to say collects in Pending() for the caller
// to write. Counts and rows need only the lines that differ (DifferingLines); the diff and the
// rules no conversion fixes see every line (LinePairs).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/DifferingLines.h"
#include "cli/LinePairs.h"
#include "engine/TextOptions.h"

namespace cli {

enum class FindingKind {
    Indent,
    Spaces,
    Tabs,
    Trailing,
    Eol,
    FinalNewline,
    BlankAtEnd,
    Charset,     // a byte order mark to add or remove; bytes that are not UTF-8 (not fixed)
    LineLength,  // longer than the project allows (not fixed)
};

// The rule a finding of each kind names, e.g. "indent_style = space, .editorconfig:7"; empty:
// the command line's options, which need no naming.
struct RuleNotes {
    std::string indent, trailing, eol, finalNewline, charset;
};

struct Finding {
    std::uint64_t line = 0;    // from 1; lone CR, LF and CR LF each end a line
    std::uint64_t column = 0;  // from 1, in bytes of the line before
    FindingKind kind = FindingKind::Indent;
    std::string message;
    std::string rule;  // the setting that asks for the change, when a project file gave it
};

const char* KindName(FindingKind kind);
// The same name with its length, for a row written for every changed line.
std::string_view KindWord(FindingKind kind);

// The finding for a line that differs after the conversion (`before` != `after`, line ends
// included), written into `finding` (whose strings keep their room from row to row); its rule
// is left as it was.
void ClassifyLine(const engine::TextOptions& options, std::uint64_t line, std::string_view before,
                  std::string_view after, Finding& finding);

class UnifiedDiff;
class UnfixableScan;
struct UnfixableRules;
struct LineSpan;

class ChangeListing {
  public:
    enum class Output { CountOnly, Rows, Diff };
    ChangeListing(Output output, FindingFormat format, const std::string& path,
                  const engine::TextOptions& options, const RuleNotes& notes = {});
    // Also the lines that break a rule no conversion fixes (UnfixableRules), measured on the
    // text before; those in `exempt` (sorted 0-based spans, or null: none) are not counted.
    void LookFor(const UnfixableRules& rules, const std::vector<LineSpan>* exempt);
    ~ChangeListing();

    // The bytes of each side that arrived since the last call; not looked at after it returns.
    void Take(const unsigned char* before, std::size_t beforeSize, const unsigned char* after,
              std::size_t afterSize);
    void Finish();
    // Counts and rows of a text cut into parts at LFs, each listed on its own: the part that
    // follows starts right after `linesBefore` lines of the whole text (Take its bytes next), and
    // the part taken so far ends (its changed lines added to the count).
    void StartPart(std::uint64_t linesBefore);
    void FinishPart();

    std::string& Pending() { return pending_; }  // rows or diff text not yet written
    std::uint64_t changedLines() const { return changedLines_; }
    std::uint64_t unfixableLines() const { return unfixableLines_; }

  private:
    std::unique_ptr<DifferingLines> MakeDiffering(std::uint64_t linesBefore);
    void Pair(std::string_view before, std::string_view after);
    void AddRow(std::uint64_t line, std::string_view before, std::string_view after);
    void TakeUnfixable(std::string_view line);
    bool Exempt(std::uint64_t line);

    Output output_;
    FindingFormat format_;
    std::string rowPath_;  // the name as the rows write it
    engine::TextOptions options_;
    RuleNotes notes_;
    LinePairs pairs_;
    std::unique_ptr<DifferingLines> differing_;  // null: every line pair goes through pairs_
    std::unique_ptr<UnifiedDiff> diff_;
    std::uint64_t line_ = 0;
    std::uint64_t changedLines_ = 0;
    std::string pending_;
    std::unique_ptr<UnfixableScan> unfixable_;
    const std::vector<LineSpan>* exempt_ = nullptr;
    std::size_t exemptAt_ = 0;  // the first span of exempt_ that may hold a line still to come
    std::uint64_t unfixableLines_ = 0;
    std::string lastLine_;
    Finding row_;  // the row being written, kept for the room its strings have
};

}  // namespace cli
