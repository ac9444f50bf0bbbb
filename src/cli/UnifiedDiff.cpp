// Unchanged lines wait in `context_`: up to three lead the next hunk, and an open hunk closes
// with three of them once seven have passed without a change (a gap of six or fewer joins the two
// hunks, as diff does).
#include "cli/UnifiedDiff.h"

#include "cli/Reporter.h"

namespace cli {

namespace {

constexpr std::size_t kContext = 3;

// The LF-ended records of a stretch of text; the last may lack its LF.
std::vector<std::string_view> Records(std::string_view text) {
    std::vector<std::string_view> records;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        records.push_back(text.substr(start, end - start));
        start = end;
    }
    return records;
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

void UnifiedDiff::Pair(std::string_view before, std::string_view after, bool differs) {
    groupBefore_ += before;
    groupAfter_ += after;
    groupDiffers_ = groupDiffers_ || differs;
    const bool beforeEnds = !before.empty() && before.back() == '\n';
    const bool afterEnds = !after.empty() && after.back() == '\n';
    if ((beforeEnds || before.empty()) && (afterEnds || after.empty()))
        EndGroup();
}

void UnifiedDiff::EndGroup() {
    if (groupDiffers_) {
        Change(Records(groupBefore_), Records(groupAfter_));
    } else {
        for (const auto record : Records(groupBefore_))
            Context(std::string(record));
    }
    groupBefore_.clear();
    groupAfter_.clear();
    groupDiffers_ = false;
}

void UnifiedDiff::Context(std::string record) {
    FlushChange();
    context_.push_back(std::move(record));
    if (hunkOpen_ && context_.size() > 2 * kContext) {
        CloseHunk(kContext);
    }
    if (!hunkOpen_ && context_.size() > kContext) {
        context_.pop_front();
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

void UnifiedDiff::Change(const std::vector<std::string_view>& removed,
                         const std::vector<std::string_view>& added) {
    if (!hunkOpen_)
        OpenHunk();
    for (const auto& record : context_)
        AppendLine(hunk_, ' ', record);
    hunkBeforeCount_ += context_.size() + removed.size();
    hunkAfterCount_ += context_.size() + added.size();
    beforeRecords_ += context_.size() + removed.size();
    afterRecords_ += context_.size() + added.size();
    context_.clear();
    // Changed lines that follow each other show all their old lines, then all their new ones.
    for (const auto record : removed)
        AppendLine(removed_, '-', record);
    for (const auto record : added)
        AppendLine(added_, '+', record);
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
    if (trailing > context_.size())
        trailing = context_.size();
    for (std::size_t i = 0; i < trailing; ++i) {
        AppendLine(hunk_, ' ', context_.front());
        context_.pop_front();
        ++hunkBeforeCount_;
        ++hunkAfterCount_;
        ++beforeRecords_;
        ++afterRecords_;
    }
    if (!headerWritten_) {
        out_ += DiffHeader(path_);
        headerWritten_ = true;
    }
    out_ += "@@ -" + Range(hunkBeforeStart_, hunkBeforeCount_) + " +" +
            Range(hunkAfterStart_, hunkAfterCount_) + " @@\n";
    out_ += hunk_;
    hunk_.clear();
    hunkOpen_ = false;
}

void UnifiedDiff::Finish() {
    if (!groupBefore_.empty() || !groupAfter_.empty() || groupDiffers_)
        EndGroup();
    if (hunkOpen_)
        CloseHunk(kContext);
}

}  // namespace cli
