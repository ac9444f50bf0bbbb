// A unified diff of one file's conversion, built from its line pairs as they stream: the header
// as git writes it (the Reporter's DiffHeader, which quotes the name), hunks with three lines of
// context, and "\ No newline at end of file" where a side's last line has no LF. Diff lines end at
// LF only (as `patch` and `git apply` read them), so lines that end in a lone CR are gathered with
// the following ones until both sides reach an LF together. Held: the context since the last
// change (at most seven lines, their strings reused), and the current hunk. Long stretches that
// do not change can be handed over whole (Alike): only the lines next to a change are looked at
// one by one, and the others are only counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

class UnifiedDiff {
  public:
    // Appends the diff to `out` as hunks complete.
    UnifiedDiff(std::string path, std::string& out) : path_(std::move(path)), out_(out) {}

    void Pair(std::string_view before, std::string_view after, bool differs);
    // Bytes that are the same on both sides and hold no part of a line that differs, in any
    // pieces: as the Pair calls of their lines with nothing differing.
    void Alike(std::string_view lines);
    void Finish();

  private:
    void EndGroup(std::string_view before, std::string_view after, bool differs);
    void EndGathered();
    void Context(std::string_view record);
    void Change(std::string_view removed, std::string_view added);
    void FlushChange();
    void OpenHunk();
    void CloseHunk(std::size_t trailing);
    static void AppendLine(std::string& to, char mark, std::string_view record);

    std::string path_;
    std::string& out_;
    std::string groupBefore_;
    std::string groupAfter_;
    bool groupDiffers_ = false;
    bool headerWritten_ = false;
    std::uint64_t beforeRecords_ = 0;  // diff lines of each side before `context_`
    std::uint64_t afterRecords_ = 0;
    // Unchanged diff lines since the last change: a ring of `contextCount_` from `contextHead_`.
    static constexpr std::size_t kRing = 7;
    std::string context_[kRing];
    std::size_t contextHead_ = 0;
    std::size_t contextCount_ = 0;
    bool hunkOpen_ = false;
    std::uint64_t hunkBeforeStart_ = 0, hunkAfterStart_ = 0;
    std::uint64_t hunkBeforeCount_ = 0, hunkAfterCount_ = 0;
    std::string hunk_;
    std::string removed_;  // the current run of changed lines, old and new
    std::string added_;
};

}  // namespace cli
