// UnifiedDiff against a table of texts before and after, paired line by line as the converter
// pairs them: hunks with three lines of context, gaps of six lines that join two hunks and of
// seven that part them, changed lines that follow each other, the count of zero and of one in a
// range, "\ No newline at end of file", and lines ending in a lone CR gathered with the next
// until both sides reach an LF; the same diff whether every line pair is fed or only the lines
// that differ and the stretches alike (DifferingLines).
#include "cli/UnifiedDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/DifferingLines.h"
#include "cli/LinePairs.h"

using namespace cli;

namespace {

const std::string kHeader = "diff --git a/f.c b/f.c\n--- a/f.c\n+++ b/f.c\n";

std::string DiffOf(const std::string& before, const std::string& after) {
    std::string out;
    UnifiedDiff diff("f.c", out);
    LinePairs pairs([&](std::string_view b, std::string_view a) { diff.Pair(b, a, b != a); });
    pairs.Before(reinterpret_cast<const unsigned char*>(before.data()), before.size());
    pairs.After(reinterpret_cast<const unsigned char*>(after.data()), after.size());
    pairs.Finish();
    diff.Finish();
    // Fed only the lines that differ and the stretches alike around them, it writes the same.
    std::string fromDiffering;
    UnifiedDiff second("f.c", fromDiffering);
    DifferingLines lines(
        [&](std::uint64_t, std::string_view b, std::string_view a) { second.Pair(b, a, true); },
        [&](std::string_view alike) { second.Alike(alike); }, false);
    lines.Take(reinterpret_cast<const unsigned char*>(before.data()), before.size(),
               reinterpret_cast<const unsigned char*>(after.data()), after.size());
    lines.Finish();
    second.Finish();
    EXPECT_EQ(fromDiffering, out);
    return out;
}

// Lines "1\n" to "<count>\n", with the lines named in `indented` starting with a tab before and
// with four spaces after.
struct Numbered {
    std::string before;
    std::string after;
};
Numbered NumberedLines(int count, const std::vector<int>& indented) {
    Numbered text;
    for (int line = 1; line <= count; ++line) {
        const std::string number = std::to_string(line) + "\n";
        const bool changed = std::find(indented.begin(), indented.end(), line) != indented.end();
        text.before += (changed ? "\t" : "") + number;
        text.after += (changed ? "    " : "") + number;
    }
    return text;
}

struct Case {
    const char* what;
    std::string before;
    std::string after;
    std::string diff;  // without the header; empty when nothing changes
};

std::vector<Case> Cases() {
    const Numbered middle = NumberedLines(9, {5});
    const Numbered first = NumberedLines(9, {1});
    const Numbered last = NumberedLines(9, {9});
    const Numbered joined = NumberedLines(20, {2, 9});
    const Numbered parted = NumberedLines(20, {2, 10});
    return {
        {"nothing changes", "a\n\tb\n", "a\n\tb\n", ""},
        {"a change with three lines of context on each side", middle.before, middle.after,
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-\t5\n+    5\n 6\n 7\n 8\n"},
        {"a change on the first line", first.before, first.after,
         "@@ -1,4 +1,4 @@\n-\t1\n+    1\n 2\n 3\n 4\n"},
        {"a change on the last line", last.before, last.after,
         "@@ -6,4 +6,4 @@\n 6\n 7\n 8\n-\t9\n+    9\n"},
        {"six lines between two changes join their hunks", joined.before, joined.after,
         "@@ -1,12 +1,12 @@\n 1\n-\t2\n+    2\n 3\n 4\n 5\n 6\n 7\n 8\n-\t9\n+    9\n 10\n 11\n"
         " 12\n"},
        {"seven lines between two changes part their hunks", parted.before, parted.after,
         "@@ -1,5 +1,5 @@\n 1\n-\t2\n+    2\n 3\n 4\n 5\n"
         "@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-\t10\n+    10\n 11\n 12\n 13\n"},
        {"changed lines that follow each other", "\ta\n\tb\nc\n", "    a\n    b\nc\n",
         "@@ -1,3 +1,3 @@\n-\ta\n-\tb\n+    a\n+    b\n c\n"},
        {"a last line without a line end on both sides", "a\n\tb", "a\n    b",
         "@@ -1,2 +1,2 @@\n a\n-\tb\n\\ No newline at end of file\n+    b\n"
         "\\ No newline at end of file\n"},
        {"a line end added at the end", "a\nb", "a\nb\n",
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        {"CR LF pairs made LF", "a\r\nb\r\n", "a\nb\n", "@@ -1,2 +1,2 @@\n-a\r\n-b\r\n+a\n+b\n"},
        {"a lone CR gathered with the line after it", "a\r\tb\nc\n", "a\r    b\nc\n",
         "@@ -1,2 +1,2 @@\n-a\r\tb\n+a\r    b\n c\n"},
        {"blank lines at the end removed", "a\n\n\n", "a\n", "@@ -1,3 +1 @@\n a\n-\n-\n"},
        {"every line removed", "\t\n", "", "@@ -1 +0,0 @@\n-\t\n"},
    };
}

TEST(UnifiedDiff, WritesHunksAsDiffDoes) {
    for (const Case& c : Cases()) {
        const std::string expected = c.diff.empty() ? "" : kHeader + c.diff;
        EXPECT_EQ(DiffOf(c.before, c.after), expected) << c.what;
    }
}

}  // namespace
