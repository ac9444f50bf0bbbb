// DifferingLines against LinePairs as the reference: for each pair of texts, the line pairs that
// LinePairs hands over and that differ, with their numbers, must be exactly what DifferingLines
// reports, and their count what it counts without a handler; and a UnifiedDiff fed the lines
// alike and those that differ must write the diff it writes from every pair; however both sides
// are cut into
// pieces (one side whole first, either way round; pieces of a few bytes, around the 16 and 64
// bytes the compare takes at once, and larger). The texts hold CR LF, lone CRs and a CR cut from
// its LF, lines longer than a piece, last lines without a line end, and sides that run out.
#include "cli/DifferingLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cli/LinePairs.h"
#include "cli/UnifiedDiff.h"

using namespace cli;

namespace {

using Rows = std::vector<std::tuple<std::uint64_t, std::string, std::string>>;

const unsigned char* Bytes(const std::string& text, std::size_t at) {
    return reinterpret_cast<const unsigned char*>(text.data()) + at;
}

// The differing pairs as LinePairs gives them, numbered from 1.
Rows Reference(const std::string& before, const std::string& after) {
    Rows rows;
    std::uint64_t line = 0;
    LinePairs pairs([&](std::string_view b, std::string_view a) {
        ++line;
        if (b != a)
            rows.emplace_back(line, std::string(b), std::string(a));
    });
    pairs.Before(Bytes(before, 0), before.size());
    pairs.After(Bytes(after, 0), after.size());
    pairs.Finish();
    return rows;
}

std::string ReferenceDiff(const std::string& before, const std::string& after) {
    std::string out;
    UnifiedDiff diff("f", out);
    LinePairs pairs([&](std::string_view b, std::string_view a) { diff.Pair(b, a, b != a); });
    pairs.Before(Bytes(before, 0), before.size());
    pairs.After(Bytes(after, 0), after.size());
    pairs.Finish();
    diff.Finish();
    return out;
}

// How the two sides are fed: `beforePiece` and `afterPiece` bytes a call (0: the whole side in
// one call), the side `first` given alone in full before the other when set.
struct Feed {
    std::size_t beforePiece;
    std::size_t afterPiece;
    int first;  // 0: both in step; 1: before first; 2: after first
};

template <typename Sink>
void FeedTo(Sink& sink, const std::string& before, const std::string& after, const Feed& feed) {
    if (feed.first == 1)
        sink.Take(Bytes(before, 0), before.size(), nullptr, 0);
    if (feed.first == 2)
        sink.Take(nullptr, 0, Bytes(after, 0), after.size());
    const std::size_t bp =
        feed.beforePiece ? feed.beforePiece : std::max<std::size_t>(before.size(), 1);
    const std::size_t ap =
        feed.afterPiece ? feed.afterPiece : std::max<std::size_t>(after.size(), 1);
    std::size_t b = feed.first == 1 ? before.size() : 0;
    std::size_t a = feed.first == 2 ? after.size() : 0;
    while (b < before.size() || a < after.size()) {
        const std::size_t bn = std::min(bp, before.size() - b);
        const std::size_t an = std::min(ap, after.size() - a);
        sink.Take(Bytes(before, b), bn, Bytes(after, a), an);
        b += bn;
        a += an;
    }
    sink.Finish();
}

const Feed kFeeds[] = {
    {0, 0, 0},    {0, 0, 1}, {0, 0, 2},   {1, 1, 0},       {1, 3, 0},   {2, 1, 0},
    {3, 7, 0},    {7, 3, 0}, {15, 16, 0}, {16, 17, 0},     {63, 64, 0}, {65, 64, 0},
    {64, 100, 0}, {1, 0, 1}, {0, 5, 2},   {4096, 4000, 0}, {100, 1, 0}, {17, 0, 0},
};

void ExpectLikeReference(const std::string& what, const std::string& before,
                         const std::string& after) {
    const Rows expected = Reference(before, after);
    const std::string expectedDiff = ReferenceDiff(before, after);
    for (const Feed& feed : kFeeds) {
        Rows rows;
        DifferingLines listed([&](std::uint64_t line, std::string_view b, std::string_view a) {
            rows.emplace_back(line, std::string(b), std::string(a));
        });
        FeedTo(listed, before, after, feed);
        DifferingLines counted;
        FeedTo(counted, before, after, feed);
        const std::string how = what + ", pieces " + std::to_string(feed.beforePiece) + "/" +
                                std::to_string(feed.afterPiece) + ", first " +
                                std::to_string(feed.first);
        EXPECT_EQ(rows, expected) << how;
        EXPECT_EQ(listed.changedLines(), expected.size()) << how;
        EXPECT_EQ(counted.changedLines(), expected.size()) << how;
        std::string out;
        UnifiedDiff diff("f", out);
        DifferingLines diffed(
            [&](std::uint64_t, std::string_view b, std::string_view a) { diff.Pair(b, a, true); },
            [&](std::string_view lines) { diff.Alike(lines); }, false);
        FeedTo(diffed, before, after, feed);
        diff.Finish();
        EXPECT_EQ(out, expectedDiff) << how;
    }
}

TEST(DifferingLines, ListsWhatLinePairsFindsDifferentInEveryCut) {
    const std::string longLine(300, 'x');
    // One case a row: what, before, after.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"same LF lines", "a\nb\n", "a\nb\n"},
        {"tabs expanded", "\ta\nb\n\tc\n", "    a\nb\n    c\n"},
        {"CR LF lines", "\ta\r\nb\r\n\tc", "    a\r\nb\r\n    c"},
        {"lone CRs", "\ta\rb\r\tc\r", "    a\rb\r    c\r"},
        {"CR then CR LF", "x\r\r\ny\n", "x\r\r\nz\n"},
        {"CR LF made LF", "a\r\nb\r\n", "a\nb\n"},
        {"LF made CR LF", "a\nb\n", "a\r\nb\r\n"},
        {"lone CR made LF", "a\rb\r", "a\nb\n"},
        {"lone CR made CR LF", "a\rb", "a\r\nb"},
        {"CR LF made lone CR", "a\r\nb\r\nc", "a\rb\rc"},
        {"change right after a lone CR", "a\rb\n", "a\rc\n"},
        {"change right after CR LF", "a\r\nb\n", "a\r\nc\n"},
        {"no last line end, changed", "a\n\tb", "a\n    b"},
        {"last line end added", "a\nb", "a\nb\n"},
        {"last line end removed", "a\nb\n", "a\nb"},
        {"last CR removed", "a\nb\r", "a\nb"},
        {"after runs out", "a\n\n\n", "a\n"},
        {"before runs out", "a", "a\n\n"},
        {"after empty", "a\nb\n", ""},
        {"before empty", "", "a\r\n"},
        {"both empty", "", ""},
        {"only line ends", "\n\r\n\r\r", "\n\r\n\r\r"},
        {"trailing blanks trimmed", "a  \nb\t\n\n", "a\nb\n\n"},
        {"long line changed at its end", longLine + "\t\n" + longLine + "\n",
         longLine + "    \n" + longLine + "\n"},
        {"long line changed at its start", "\t" + longLine + "\n", "    " + longLine + "\n"},
        {"long lines alike, then a change", longLine + "\n" + longLine + "\r\nq\t\n",
         longLine + "\n" + longLine + "\r\nq    \n"},
        {"every line changed", "\t1\n\t2\n\t3\n\t4\n", "  1\n  2\n  3\n  4\n"},
        {"blank lines at the end dropped", "a\n\n\n\n", "a\n"},
        {"byte order mark removed", "\xEF\xBB\xBFx\n\ty\n", "x\n    y\n"},
    };
    for (const auto& [what, before, after] : cases)
        ExpectLikeReference(what, before, after);
}

// Texts made of random lines (tabs, spaces, letters; LF, CR LF and lone CR ends) and a changed
// copy of each: some lines changed within, some line ends changed, lines dropped or added at the
// end. Many line ends fall on the edges of the pieces, and many CRs are cut from their LF.
TEST(DifferingLines, ListsWhatLinePairsFindsDifferentInRandomTexts) {
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    const char* const ends[] = {"\n", "\r\n", "\r", "\n", "\n"};
    const char bytes[] = {'\t', ' ', 'a', 'b', '\t', 'x'};
    for (int text = 0; text < 60; ++text) {
        std::string before, after;
        const std::uint32_t lines = next(200);
        for (std::uint32_t i = 0; i < lines; ++i) {
            std::string content;
            const std::uint32_t length = next(10) == 0 ? 100 + next(300) : next(40);
            for (std::uint32_t j = 0; j < length; ++j)
                content += bytes[next(sizeof bytes)];
            std::string end = ends[next(5)];
            if (i + 1 == lines && next(3) == 0)
                end.clear();
            before += content + end;
            switch (next(text % 2 ? 6 : 40)) {
                case 0:
                    if (!content.empty())
                        content[next(static_cast<std::uint32_t>(content.size()))] = 'y';
                    break;
                case 1:
                    if (!end.empty())
                        end = ends[next(5)];
                    break;
                case 2:
                    content += ' ';
                    break;
                default:
                    break;
            }
            after += content + end;
        }
        if (next(4) == 0)
            after += "tail\n";
        if (next(4) == 0)
            before += "\n\n";
        ExpectLikeReference("random text " + std::to_string(text), before, after);
    }
}

// Far more bytes than the compare holds on one side than on the other: the side ahead waits in
// what is held, and is dropped as the other catches up.
TEST(DifferingLines, ASideFarAheadIsMatchedAsTheOtherArrives) {
    std::string before, after;
    Rows expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        const std::string ending = i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n";
        before += (i % 2 ? "\t" : "") + number + ending;
        after += (i % 2 ? "    " : "") + number + ending;
        if (i % 2)
            expected.emplace_back(i + 1, "\t" + number + ending, "    " + number + ending);
    }
    for (const Feed& feed : {Feed{0, 4096, 1}, Feed{4096, 0, 2}}) {
        Rows rows;
        DifferingLines listed([&](std::uint64_t line, std::string_view b, std::string_view a) {
            rows.emplace_back(line, std::string(b), std::string(a));
        });
        FeedTo(listed, before, after, feed);
        ASSERT_EQ(rows.size(), expected.size());
        EXPECT_TRUE(rows == expected) << "side first: " << feed.first;
    }
}

TEST(DifferingLines, CountsLineEndsAndFindsTheFirstDifference) {
    // One case a row: the text, its line ends.
    const std::vector<std::pair<std::string, std::uint64_t>> counts = {
        {"", 0},
        {"a", 0},
        {"\n", 1},
        {"\r", 0},
        {"\r\n", 1},
        {"\r\r", 1},
        {"a\rb", 1},
        {"\r\n\r\n\r", 2},
        {std::string(40, '\n'), 40},
        {std::string(40, '\r'), 39},
        {std::string(1000, 'x') + "\r", 0},
    };
    for (const auto& [text, lineEnds] : counts)
        EXPECT_EQ(CountLineEnds(text), lineEnds) << text.size() << " bytes";
    std::string crlf;
    for (int i = 0; i < 300; ++i)
        crlf += i % 5 == 0 ? "\r" : "\r\n";
    EXPECT_EQ(CountLineEnds(crlf), 300u);
    EXPECT_EQ(CountLineEnds(crlf + "\r"), 300u);  // a CR at the end waits for its next byte
    // Texts of every length up to past the blocks the count takes at once, CRs here and there
    // or none, and long enough to fill the counters many times: as a byte at a time counts.
    const auto byteByByte = [](const std::string& text) {
        std::uint64_t ends = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            ends +=
                text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n');
        return ends;
    };
    std::mt19937 random(5);
    for (const int crEvery : {0, 3, 50, 200}) {
        for (const std::size_t length :
             {1u, 16u, 17u, 63u, 64u, 65u, 66u, 81u, 130u, 300u, 70000u}) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i) {
                const unsigned pick = random() % 400;
                text += crEvery != 0 && pick % static_cast<unsigned>(crEvery) == 0 ? '\r'
                        : pick % 7 == 0                                            ? '\n'
                                                                                   : 'x';
            }
            SCOPED_TRACE(std::to_string(length) + " bytes, a CR in " + std::to_string(crEvery));
            EXPECT_EQ(CountLineEnds(text), byteByByte(text));
            EXPECT_EQ(CountLineEnds(std::string(length, '\n')), length);
            EXPECT_EQ(CountLineFeeds(text),
                      static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
        }
    }

    const std::string a(200, 'q');
    for (const std::size_t at : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 130u, 199u}) {
        std::string b = a;
        b[at] = 'r';
        EXPECT_EQ(FirstDifference(a.data(), b.data(), a.size()), at) << at;
        EXPECT_EQ(FirstDifference(a.data(), b.data(), at), at) << at;
    }
    EXPECT_EQ(FirstDifference(a.data(), a.data(), a.size()), a.size());
}

}  // namespace
