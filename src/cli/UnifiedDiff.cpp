// Unchanged lines wait in `context_`: up to three lead the next hunk, and an open hunk closes
// with three of them once seven have passed without a change (a gap of six or fewer joins the two
// hunks, as diff does).
#include "cli/UnifiedDiff.h"

#include <algorithm>

#include "cli/DifferingLines.h"
#include "cli/Reporter.h"

namespace cli {

namespace {

constexpr std::size_t kContext = 3;

// Calls `each` with the LF-ended records of a stretch of text; the last may lack its LF.
template <typename Each>
void ForEachRecord(std::string_view text, Each each) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        each(text.substr(start, end - start));
        start = end;
    }
}

std::string Range(std::uint64_t start, std::uint64_t count) {
    if (count == 1)
        return std::to_string(start);
    return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

}  // namespace

void UnifiedDiff::AppendLine(std::string& to, char mark, std::string_view record) {
    to += mark;
    to += record;
    if (record.empty() || record.back() != '\n')
        to += "\n\\ No newline at end of file\n";
}

// A pair that ends both sides at an LF with nothing gathered before it is a group of its own,
// taken as it stands.
void UnifiedDiff::Pair(std::string_view before, std::string_view after, bool differs) {
    const bool beforeEnds = before.empty() || before.back() == '\n';
    const bool afterEnds = after.empty() || after.back() == '\n';
    if (beforeEnds && afterEnds && groupBefore_.empty() && groupAfter_.empty() && !groupDiffers_) {
        EndGroup(before, after, differs);
        return;
    }
    groupBefore_ += before;
    groupAfter_ += after;
    groupDiffers_ = groupDiffers_ || differs;
    if (beforeEnds && afterEnds)
        EndGathered();
}

// While a group is gathered, the lines up to the first LF join it. Then, while a hunk is open,
// lines are taken one by one until it closes; past that only the last three of the stretch can
// lead a later hunk, and the ones before them are only counted.
void UnifiedDiff::Alike(std::string_view lines) {
    while (!lines.empty() && (!groupBefore_.empty() || !groupAfter_.empty() || groupDiffers_)) {
        const std::size_t lf = lines.find('\n');
        const std::size_t take = lf == std::string_view::npos ? lines.size() : lf + 1;
        groupBefore_ += lines.substr(0, take);
        groupAfter_ += lines.substr(0, take);
        lines.remove_prefix(take);
        if (lf != std::string_view::npos)
            EndGathered();
    }
    if (lines.empty())
        return;
    const std::size_t lastLf = lines.rfind('\n');
    std::string_view whole = lines.substr(0, lastLf == std::string_view::npos ? 0 : lastLf + 1);
    const std::string_view rest = lines.substr(whole.size());
    while (hunkOpen_ && !whole.empty()) {
        const std::size_t end = whole.find('\n') + 1;
        Context(whole.substr(0, end));
        whole.remove_prefix(end);
    }
    if (!whole.empty()) {
        std::size_t start = whole.size();
        for (std::size_t led = 0; led < kContext && start > 0; ++led) {
            const std::size_t lf =
                start >= 2 ? whole.rfind('\n', start - 2) : std::string_view::npos;
            start = lf == std::string_view::npos ? 0 : lf + 1;
        }
        if (start > 0) {
            const std::uint64_t passed = CountLineFeeds(whole.substr(0, start)) + contextCount_;
            beforeRecords_ += passed;
            afterRecords_ += passed;
            contextCount_ = 0;
        }
        ForEachRecord(whole.substr(start), [this](std::string_view record) { Context(record); });
    }
    groupBefore_.assign(rest);
    groupAfter_.assign(rest);
}

void UnifiedDiff::EndGathered() {
    EndGroup(groupBefore_, groupAfter_, groupDiffers_);
    groupBefore_.clear();
    groupAfter_.clear();
    groupDiffers_ = false;
}

void UnifiedDiff::EndGroup(std::string_view before, std::string_view after, bool differs) {
    if (differs)
        Change(before, after);
    else
        ForEachRecord(before, [this](std::string_view record) { Context(record); });
}

void UnifiedDiff::Context(std::string_view record) {
    FlushChange();
    context_[(contextHead_ + contextCount_) % kRing].assign(record);
    ++contextCount_;
    if (hunkOpen_ && contextCount_ > 2 * kContext) {
        CloseHunk(kContext);
    }
    if (!hunkOpen_ && contextCount_ > kContext) {
        contextHead_ = (contextHead_ + 1) % kRing;
        --contextCount_;
        ++beforeRecords_;
        ++afterRecords_;
    }
}

void UnifiedDiff::OpenHunk() {
    hunkOpen_ = true;
    hunkBeforeStart_ = beforeRecords_ + 1;
    hunkAfterStart_ = afterRecords_ + 1;
    hunkBeforeCount_ = hunkAfterCount_ = 0;
    hunk_.clear();
}

void UnifiedDiff::Change(std::string_view removed, std::string_view added) {
    if (!hunkOpen_)
        OpenHunk();
    for (std::size_t i = 0; i < contextCount_; ++i)
        AppendLine(hunk_, ' ', context_[(contextHead_ + i) % kRing]);
    // Changed lines that follow each other show all their old lines, then all their new ones.
    std::uint64_t removedCount = 0;
    std::uint64_t addedCount = 0;
    ForEachRecord(removed, [&](std::string_view record) {
        AppendLine(removed_, '-', record);
        ++removedCount;
    });
    ForEachRecord(added, [&](std::string_view record) {
        AppendLine(added_, '+', record);
        ++addedCount;
    });
    hunkBeforeCount_ += contextCount_ + removedCount;
    hunkAfterCount_ += contextCount_ + addedCount;
    beforeRecords_ += contextCount_ + removedCount;
    afterRecords_ += contextCount_ + addedCount;
    contextCount_ = 0;
}

void UnifiedDiff::FlushChange() {
    hunk_ += removed_;
    hunk_ += added_;
    removed_.clear();
    added_.clear();
}

// Closes the open hunk with the first `trailing` lines of context_ (at most as many as there
// are) and keeps the rest as leading context for a later hunk.
void UnifiedDiff::CloseHunk(std::size_t trailing) {
    FlushChange();
    if (trailing > contextCount_)
        trailing = contextCount_;
    for (std::size_t i = 0; i < trailing; ++i) {
        AppendLine(hunk_, ' ', context_[contextHead_]);
        contextHead_ = (contextHead_ + 1) % kRing;
        --contextCount_;
        ++hunkBeforeCount_;
        ++hunkAfterCount_;
        ++beforeRecords_;
        ++afterRecords_;
    }
    if (!headerWritten_) {
        out_ += DiffHeader(path_);
        headerWritten_ = true;
    }
    out_ += "@@ -";
    out_ += Range(hunkBeforeStart_, hunkBeforeCount_);
    out_ += " +";
    out_ += Range(hunkAfterStart_, hunkAfterCount_);
    out_ += " @@\n";
    out_ += hunk_;
    hunk_.clear();
    hunkOpen_ = false;
}

void UnifiedDiff::Finish() {
    if (!groupBefore_.empty() || !groupAfter_.empty() || groupDiffers_)
        EndGathered();
    if (hunkOpen_)
        CloseHunk(kContext);
}

}  // namespace cli
