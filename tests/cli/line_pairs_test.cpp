// LinePairs against a table of texts before and after, each fed in several interleavings: one
// side whole before the other, either way round, and both sides alternating in small pieces
// (a piece may end between the CR and the LF of a pair). Lines end at LF, CR LF or a lone CR; a
// side that runs out pairs with empty lines; a side far ahead of the other, past the point where
// paired bytes are dropped, keeps its lines whole.
#include "cli/LinePairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace cli;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

enum class Order { BeforeFirst, AfterFirst, Alternating };

// The pairs LinePairs hands over for `before` and `after` fed in `order`, in pieces of `piece`
// bytes when alternating.
Pairs Paired(const std::string& before, const std::string& after, Order order, std::size_t piece) {
    Pairs pairs;
    LinePairs lines([&](std::string_view b, std::string_view a) {
        pairs.emplace_back(std::string(b), std::string(a));
    });
    const auto bytes = [](const std::string& s, std::size_t at) {
        return reinterpret_cast<const unsigned char*>(s.data()) + at;
    };
    switch (order) {
        case Order::BeforeFirst:
            lines.Before(bytes(before, 0), before.size());
            lines.After(bytes(after, 0), after.size());
            break;
        case Order::AfterFirst:
            lines.After(bytes(after, 0), after.size());
            lines.Before(bytes(before, 0), before.size());
            break;
        case Order::Alternating:
            for (std::size_t at = 0; at < std::max(before.size(), after.size()); at += piece) {
                if (at < before.size())
                    lines.Before(bytes(before, at), std::min(piece, before.size() - at));
                if (at < after.size())
                    lines.After(bytes(after, at), std::min(piece, after.size() - at));
            }
            break;
    }
    lines.Finish();
    return pairs;
}

struct Case {
    const char* what;
    std::string before;
    std::string after;
    Pairs pairs;
};

std::vector<Case> Cases() {
    // One case a row: what, before, after, the pairs.
    // clang-format off
    return {
        {"LF lines", "\ta\n\tb\n", "    a\n    b\n", {{"\ta\n", "    a\n"}, {"\tb\n", "    b\n"}}},
        {"CR LF", "\ta\r\nb\r\n", "    a\r\nb\r\n", {{"\ta\r\n", "    a\r\n"}, {"b\r\n", "b\r\n"}}},
        {"lone CRs", "\ta\rb\r", "    a\rb\r", {{"\ta\r", "    a\r"}, {"b\r", "b\r"}}},
        {"CR, then CR LF", "x\r\r\ny", "x\r\r\ny", {{"x\r", "x\r"}, {"\r\n", "\r\n"}, {"y", "y"}}},
        {"CR LF before, LF after", "a\r\nb\r\n", "a\nb\n", {{"a\r\n", "a\n"}, {"b\r\n", "b\n"}}},
        {"no last line end", "a\n\tb", "a\n    b", {{"a\n", "a\n"}, {"\tb", "    b"}}},
        {"a last line end added", "a\nb", "a\nb\n", {{"a\n", "a\n"}, {"b", "b\n"}}},
        {"empty lines", "\n\n\r\n", "\n\n\r\n", {{"\n", "\n"}, {"\n", "\n"}, {"\r\n", "\r\n"}}},
        {"the after side runs out", "a\n\n\n", "a\n", {{"a\n", "a\n"}, {"\n", ""}, {"\n", ""}}},
        {"the before side runs out", "a", "a\n\n", {{"a", "a\n"}, {"", "\n"}}},
        {"both sides empty", "", "", {}},
    };
    // clang-format on
}

TEST(LinePairs, PairsTheNthLinesInEveryInterleaving) {
    const struct {
        Order order;
        std::size_t piece;
        const char* name;
    } feeds[] = {
        {Order::BeforeFirst, 0, "before first"},
        {Order::AfterFirst, 0, "after first"},
        {Order::Alternating, 1, "alternating bytes"},
        {Order::Alternating, 2, "alternating pairs of bytes"},
        {Order::Alternating, 3, "alternating three bytes"},
    };
    for (const Case& c : Cases()) {
        for (const auto& feed : feeds) {
            EXPECT_EQ(Paired(c.before, c.after, feed.order, feed.piece), c.pairs)
                << c.what << ", " << feed.name;
        }
    }
}

// Many lines with one side wholly ahead: the paired bytes are dropped as pairing goes on, and
// what is left keeps its line ends in place.
TEST(LinePairs, ASideFarAheadKeepsItsLinesWhole) {
    std::string before, after;
    Pairs expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        const std::string ending = i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n";
        expected.emplace_back("\t" + number + ending, "    " + number + ending);
        before += expected.back().first;
        after += expected.back().second;
    }
    for (const Order order : {Order::BeforeFirst, Order::AfterFirst}) {
        Pairs pairs;
        LinePairs lines([&](std::string_view b, std::string_view a) {
            pairs.emplace_back(std::string(b), std::string(a));
        });
        // The side behind comes in pieces of 4 KiB, so the pairing goes on many times.
        const std::string& ahead = order == Order::BeforeFirst ? before : after;
        const std::string& behind = order == Order::BeforeFirst ? after : before;
        const auto feedAhead = [&](const unsigned char* data, std::size_t size) {
            order == Order::BeforeFirst ? lines.Before(data, size) : lines.After(data, size);
        };
        const auto feedBehind = [&](const unsigned char* data, std::size_t size) {
            order == Order::BeforeFirst ? lines.After(data, size) : lines.Before(data, size);
        };
        feedAhead(reinterpret_cast<const unsigned char*>(ahead.data()), ahead.size());
        for (std::size_t at = 0; at < behind.size(); at += 4096) {
            feedBehind(reinterpret_cast<const unsigned char*>(behind.data()) + at,
                       std::min<std::size_t>(4096, behind.size() - at));
        }
        lines.Finish();
        ASSERT_EQ(pairs.size(), expected.size());
        EXPECT_TRUE(pairs == expected)
            << (order == Order::BeforeFirst ? "before" : "after") << " ahead";
    }
}

}  // namespace
