// The viewer's held text without any widget: the copy and its line index, the line of an offset,
// columns, the offset nearest a column, the "same bytes" check and the held bytes behind an empty
// text, and the line index and the column arithmetic on their own (line ends, characters,
// boundaries).
#include "textview/LineIndex.h"
#include "textview/TextBuffer.h"
#include "textview/TextColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "threads/HelperThreads.h"

namespace {

using processor::InstructionSet;
using textlines::LineIndex;

std::vector<std::uint32_t> startsOf(const LineIndex& index) {
    return {index.begin(), index.end()};
}

std::vector<std::string> linesOf(const TextBuffer& buffer) {
    std::vector<std::string> out;
    for (std::size_t line = 0; line < buffer.lineCount(); ++line)
        out.emplace_back(buffer.line(line));
    return out;
}

// CR LF split across the sixteen-byte blocks that the index reads at a time.
const std::string kAcrossBlocks = std::string(15, 'a') + "\r\n" + std::string(14, 'b') + "\r\r\n";

TEST(LineIndex, CopyAndIndexCopiesTheBytesAndFindsEveryLineStart) {
    const struct {
        std::string text;
        std::vector<std::uint32_t> starts;
        std::uint64_t widestBound;
    } cases[] = {
        {"", {0}, 0},
        {"abc", {0}, 3},
        {"a\nbc", {0, 2}, 2},
        {"a\r\nbc\r\n", {0, 3, 7}, 2},
        {"a\rb", {0, 2}, 1},
        {"\n\r", {0, 1, 2}, 0},
        {"\r\r\n", {0, 1, 3}, 0},
        {"\t\tx\nab", {0, 4}, 17},  // seven more per tab than the line's bytes
        {kAcrossBlocks, {0, 17, 32, 34}, 15},
        {std::string(40, 'x') + "\n" + std::string(3, '\t'), {0, 41}, 40},
    };
    for (const auto& c : cases) {
        const std::string where = testing::PrintToString(c.text);
        std::string copy(c.text.size(), '\0');
        LineIndex index;
        ASSERT_TRUE(textlines::copyAndIndex(c.text.data(), copy.data(),
                                            static_cast<std::uint32_t>(c.text.size()), index))
            << where;
        EXPECT_EQ(copy, c.text) << where;
        EXPECT_EQ(startsOf(index), c.starts) << where;
        EXPECT_EQ(index.widestBound(), c.widestBound) << where;

        LineIndex inPlace;  // the index of bytes that stay where they are is the same
        ASSERT_TRUE(
            textlines::indexText(c.text.data(), static_cast<std::uint32_t>(c.text.size()), inPlace))
            << where;
        EXPECT_EQ(startsOf(inPlace), c.starts) << where;
        EXPECT_EQ(inPlace.widestBound(), c.widestBound) << where;

        TextBuffer buffer;
        ASSERT_TRUE(buffer.setText(c.text.data(), c.text.size())) << where;
        EXPECT_EQ(buffer.text(), c.text) << where;
        EXPECT_EQ(startsOf(buffer.lines()), c.starts) << where;
        EXPECT_EQ(buffer.lines().widestBound(), c.widestBound) << where;
    }
}

// The index as the rules say it, a byte at a time: a line starts after a lone CR, a lone LF and
// a CR LF; a line's bound is its bytes before the break plus seven per tab.
struct PlainIndex {
    std::vector<std::uint32_t> starts{0};
    std::uint64_t widestBound = 0;
};
PlainIndex plainIndexOf(const std::string& text) {
    PlainIndex index;
    std::uint64_t bytes = 0;
    std::uint64_t tabs = 0;
    const auto endLine = [&] {
        index.widestBound = std::max(index.widestBound, bytes + 7 * tabs);
        bytes = 0;
        tabs = 0;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char byte = text[at];
        if (byte == '\r' || byte == '\n') {
            if (byte == '\n' && at > 0 && text[at - 1] == '\r') {
                index.starts.back() = static_cast<std::uint32_t>(at + 1);
                continue;
            }
            endLine();
            index.starts.push_back(static_cast<std::uint32_t>(at + 1));
            continue;
        }
        ++bytes;
        tabs += byte == '\t';
    }
    endLine();
    return index;
}

// Every instruction set the processor has, each in turn; the one in use is chosen again after.
std::vector<InstructionSet> instructionSets() {
    std::vector<InstructionSet> sets;
    for (const auto set : {InstructionSet::Baseline, InstructionSet::Avx2, InstructionSet::Avx512})
        if (textlines::indexInstructions().Available(set))
            sets.push_back(set);
    return sets;
}

const char* nameOf(InstructionSet set) {
    switch (set) {
        case InstructionSet::Baseline:
            return ", baseline";
        case InstructionSet::Avx2:
            return ", AVX2";
        case InstructionSet::Avx512:
            return ", AVX-512";
        case InstructionSet::Avx512Vbmi2:
            break;  // the index has no loop of its own for it
    }
    return "";
}

// Texts whose breaks, tabs and ends sit where the index's 16-, 32- and 64-byte blocks meet.
std::vector<std::pair<std::string, std::string>> textsAtBlockEdges() {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::size_t edge : {16u, 32u, 64u, 128u}) {
        const std::string at = std::to_string(edge);
        const std::string fill(edge - 1, 'a');
        texts.push_back({"CR LF split at " + at, fill + "\r\n" + "b\n"});
        texts.push_back({"CR at the end of a block, CR after it at " + at, fill + "\r\rx"});
        texts.push_back({"lone LF first in a block at " + at, std::string(edge, 'a') + "\nz"});
        texts.push_back({"CR as the last byte at " + at, std::string(edge, 'a') + "\r"});
        texts.push_back({"CR LF as the last bytes at " + at, fill + "\r\n"});
        texts.push_back(
            {"tab before a split pair at " + at, std::string(edge - 2, 'a') + "\t\r\nc"});
        texts.push_back({"tabs across the edge at " + at,
                         std::string(edge - 3, '\t') + "xy\t\t\t\tq\r" + std::string(7, '\t')});
    }
    texts.push_back({"a line longer than many blocks", std::string(1000, 'x') + "\n" + "\t\tend"});
    texts.push_back({"only breaks", std::string(200, '\n') + std::string(130, '\r') + "\r\n\r\n"});
    std::string mixed;
    for (int i = 0; i < 700; ++i)
        mixed += (i % 7 == 0   ? "\r\n"
                  : i % 5 == 0 ? "\r"
                  : i % 3 == 0 ? "\t"
                  : i % 2      ? "\n"
                               : "ab");
    texts.push_back({"breaks of every kind, mixed", mixed});
    return texts;
}

// The whole text indexed in one call gives the index of a plain byte-by-byte walk.
void expectIndexedAsPlain(const std::string& text, const std::string& where) {
    const PlainIndex expected = plainIndexOf(text);
    LineIndex index;
    ASSERT_TRUE(textlines::indexText(text.data(), static_cast<std::uint32_t>(text.size()), index))
        << where;
    EXPECT_EQ(index.size(), expected.starts.size()) << where;
    EXPECT_TRUE(startsOf(index) == expected.starts) << where;
    EXPECT_EQ(index.widestBound(), expected.widestBound) << where;
}

TEST(LineIndex, IndexesAtTheEdgesOfItsBlocksAlikeWithEveryInstructionSet) {
    const InstructionSet chosen = textlines::indexInstructions().Current();
    for (const InstructionSet set : instructionSets()) {
        ASSERT_TRUE(textlines::indexInstructions().Use(set));
        for (const auto& [what, text] : textsAtBlockEdges()) {
            const std::string where = what + nameOf(set);
            expectIndexedAsPlain(text, where);

            // Up to a zero byte put in at every place near the end and near block edges: the
            // length found is the zero's offset and the index that of the bytes before it.
            for (std::size_t zeroAt :
                 {text.size(), text.size() / 2, std::size_t{63}, std::size_t{64}, std::size_t{0}}) {
                if (zeroAt > text.size())
                    continue;
                std::string terminated = text + std::string(70, 'p');
                terminated[zeroAt] = '\0';
                LineIndex upToZero;
                std::uint32_t length = 0;
                ASSERT_TRUE(textlines::indexToZero(terminated.data(),
                                                   static_cast<std::uint32_t>(terminated.size()),
                                                   upToZero, length))
                    << where;
                EXPECT_EQ(length, zeroAt) << where;
                const PlainIndex before = plainIndexOf(text.substr(0, zeroAt));
                EXPECT_EQ(startsOf(upToZero), before.starts) << where << ", zero at " << zeroAt;
                EXPECT_EQ(upToZero.widestBound(), before.widestBound)
                    << where << ", zero at " << zeroAt;
            }
        }
    }
    ASSERT_TRUE(textlines::indexInstructions().Use(chosen));
}

// Large texts are indexed in two halves at once, split at a 64-byte block near the middle: the
// line across the split, a CR LF pair split by it, tabs on both sides of it and halves without
// any break must give the index of one pass.
// `length` bytes of short lines with every kind of break, and tabs.
std::string manyLinesOf(std::size_t length) {
    std::string text;
    text.reserve(length + 8);
    for (std::size_t i = 0; text.size() < length; ++i)
        text += i % 11 == 0 ? "\t\tx\r\n" : i % 7 == 0 ? "\r" : i % 3 == 0 ? "ab\tc\n" : "line\n";
    text.resize(length);
    return text;
}

TEST(LineIndex, IndexesALargeTextInHalvesAsInOnePass) {
    constexpr std::size_t kLength = (std::size_t{4} << 20) + 1000;  // over the two-thread size
    const std::size_t split = (kLength / 2) & ~std::size_t{63};
    const auto around = [&](std::string middle, std::size_t before) {
        std::string text(kLength, 'a');
        text.replace(split - before, middle.size(), middle);
        return text;
    };
    const std::string manyLines = manyLinesOf(kLength);
    std::string oneBreakEarly(kLength, 'b');
    oneBreakEarly[100] = '\n';
    oneBreakEarly[split - 5] = '\t';
    oneBreakEarly[split + 5] = '\t';
    std::string oneBreakLate(kLength, 'c');
    oneBreakLate[kLength - 100] = '\r';
    oneBreakLate[7] = '\t';
    const std::pair<std::string, std::string> texts[] = {
        {"many lines of every kind", manyLines},
        {"a CR LF pair split by the halves", around("\t\r\n\t", 2)},
        {"a lone CR last in the first half", around("\r\t", 1)},
        {"a lone LF first in the second half", around("\t\n", 1)},
        {"a short line across the split", around("\n\t\t\t\tsplit\t\t\t\t\n", 8)},
        {"no break in the second half, tabs either side", oneBreakEarly},
        {"no break in the first half", oneBreakLate},
        {"no break at all", std::string(kLength, '\t')},
    };
    const InstructionSet chosen = textlines::indexInstructions().Current();
    for (const InstructionSet set : instructionSets()) {
        ASSERT_TRUE(textlines::indexInstructions().Use(set));
        for (const auto& [what, text] : texts) {
            const std::string where = what + nameOf(set);
            expectIndexedAsPlain(text, where);
            const PlainIndex expected = plainIndexOf(text);

            // The same text zero-terminated in a larger room, with lines after its end: the end
            // falls in the second part, or, in a room twice as large, in the first.
            for (const std::string& after : {std::string(5000, '\n'), text}) {
                const std::string room = text + std::string(1, '\0') + after;
                LineIndex upToZero;
                std::uint32_t length = 0;
                ASSERT_TRUE(textlines::indexToZero(
                    room.data(), static_cast<std::uint32_t>(room.size()), upToZero, length))
                    << where;
                EXPECT_EQ(length, text.size()) << where << ", room " << room.size();
                EXPECT_TRUE(startsOf(upToZero) == expected.starts)
                    << where << ", room " << room.size();
                EXPECT_EQ(upToZero.widestBound(), expected.widestBound)
                    << where << ", room " << room.size();
            }
        }
    }
    ASSERT_TRUE(textlines::indexInstructions().Use(chosen));

    // With no second thread to be had the halves are indexed one after the other.
    const helperthreads::LimitStarts noThread(0);
    for (const auto& [what, text] : texts)
        expectIndexedAsPlain(text, what + ", no second thread");
}

// An index made piece by piece, each piece ending anywhere (rounded down to a whole block but the
// last), is the index of one pass, with every instruction set; the starts known after each piece
// are the first of the whole index's.
TEST(LineIndex, IndexesPieceByPieceAsInOnePass) {
    std::vector<std::pair<std::string, std::string>> texts = textsAtBlockEdges();
    texts.push_back({"many lines of every kind", manyLinesOf(70000)});
    const InstructionSet chosen = textlines::indexInstructions().Current();
    for (const InstructionSet set : instructionSets()) {
        ASSERT_TRUE(textlines::indexInstructions().Use(set));
        for (const auto& [what, text] : texts) {
            const PlainIndex expected = plainIndexOf(text);
            const auto length = static_cast<std::uint32_t>(text.size());
            for (const std::uint32_t piece : {1u, 63u, 64u, 65u, 1000u, 4096u}) {
                const std::string where =
                    what + nameOf(set) + ", pieces of " + std::to_string(piece);
                LineIndex index;
                textlines::PartialIndex partial;
                ASSERT_TRUE(partial.begin(text.data(), length, index)) << where;
                while (partial.indexed() < length) {
                    const std::uint32_t before = partial.indexed();
                    partial.indexTo(before + piece);
                    ASSERT_GE(partial.indexed(), before) << where;
                    if (partial.indexed() == before)  // less than a block: the next piece takes it
                        partial.indexTo(before + piece + 64);
                    const std::size_t known = partial.knownStarts();
                    ASSERT_LE(known, expected.starts.size()) << where;
                    EXPECT_TRUE(
                        std::equal(index.begin(), index.begin() + known, expected.starts.begin()))
                        << where << ", at " << partial.indexed();
                    EXPECT_LE(partial.widestSoFar(), expected.widestBound) << where;
                }
                partial.finish();
                EXPECT_TRUE(startsOf(index) == expected.starts) << where;
                EXPECT_EQ(index.widestBound(), expected.widestBound) << where;
            }
        }
    }
    ASSERT_TRUE(textlines::indexInstructions().Use(chosen));
}

// A text in a shared block, zero-terminated: its end is found by the index; the same block
// again is shown as it is, and a text that starts with its end shows nothing and keeps the held
// bytes.
TEST(TextBuffer, FindsTheEndOfASharedZeroTerminatedText) {
    const std::string block = std::string("one\r\ntwo\tx\nthree") + '\0' + "after the end";
    const auto share = [](const std::string& bytes) {
        return std::shared_ptr<const char>(bytes.c_str(), [](const char*) {});
    };
    TextBuffer buffer;
    std::shared_ptr<const char> shared = share(block);
    ASSERT_TRUE(buffer.setSharedTextToZero(shared, block.size()));
    EXPECT_EQ(buffer.text().data(), block.data());
    EXPECT_EQ(buffer.text(), "one\r\ntwo\tx\nthree");
    EXPECT_EQ(startsOf(buffer.lines()), (std::vector<std::uint32_t>{0, 5, 11}));
    EXPECT_EQ(buffer.lines().widestBound(), 12u);

    ASSERT_TRUE(buffer.setSharedTextToZero(shared, block.size()));
    EXPECT_EQ(buffer.text(), "one\r\ntwo\tx\nthree");
    EXPECT_EQ(shared.use_count(), 2);

    const std::string empty(8, '\0');
    ASSERT_TRUE(buffer.setSharedTextToZero(share(empty), empty.size()));
    EXPECT_EQ(buffer.text(), "");
    EXPECT_TRUE(buffer.holds(block.data(), 16));

    // Shown, the block is kept; behind an empty text it can be let go of, for its owner to write.
    ASSERT_TRUE(buffer.setSharedTextToZero(shared, block.size()));
    buffer.letGoOfSharedText();
    EXPECT_EQ(shared.use_count(), 2);
    EXPECT_EQ(buffer.text(), "one\r\ntwo\tx\nthree");
    ASSERT_TRUE(buffer.setText(nullptr, 0));
    buffer.letGoOfSharedText();
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_FALSE(buffer.holds(block.data(), 16));

    const std::string noEnd = "a\nb";  // no terminator within the room: the room is the text
    ASSERT_TRUE(buffer.setSharedTextToZero(share(noEnd), 2));
    EXPECT_EQ(buffer.text(), "a\n");
    EXPECT_EQ(startsOf(buffer.lines()), (std::vector<std::uint32_t>{0, 2}));
}

TEST(TextBuffer, EndsLinesAtCrLfLoneCrAndLoneLf) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"one line", {"one line"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n", {"a", ""}},
        {"a\r", {"a", ""}},
        {"a\n", {"a", ""}},
        {"a\n\rb", {"a", "", "b"}},    // LF CR is two line ends
        {"a\r\r\nb", {"a", "", "b"}},  // CR, then CR LF
        {"x\ny\rz\r\nw", {"x", "y", "z", "w"}},
        {kAcrossBlocks, {std::string(15, 'a'), std::string(14, 'b'), "", ""}},
    };
    for (const auto& c : cases) {
        TextBuffer buffer;
        buffer.setText(c.text.data(), c.text.size());
        EXPECT_EQ(linesOf(buffer), c.lines) << testing::PrintToString(c.text);
        EXPECT_EQ(buffer.line(buffer.lineCount()), "") << testing::PrintToString(c.text);
    }
}

TEST(TextBuffer, FindsTheLineOfAnOffset) {
    TextBuffer buffer;
    const std::string text = "ab\r\ncd\ref\n";  // lines start at 0, 4, 7 and 10
    buffer.setText(text.data(), text.size());
    const struct {
        std::size_t offset;
        std::size_t line;
    } cases[] = {
        {0, 0},  {2, 0},    {3, 0},  // the CR and the LF of a CR LF belong to the line they end
        {4, 1},  {6, 1},             // a lone CR too
        {7, 2},  {9, 2},             // and a lone LF
        {10, 3},                     // the empty last line after the final break
        {11, 3}, {1000, 3},          // past the end: the last line
    };
    for (const auto& c : cases)
        EXPECT_EQ(buffer.lineOf(c.offset), c.line) << "offset " << c.offset;

    TextBuffer empty;
    EXPECT_EQ(empty.lineCount(), 1u);
    EXPECT_EQ(empty.lineOf(0), 0u);
    EXPECT_EQ(empty.lineOf(5), 0u);
}

TEST(TextBuffer, CountsColumnsInCharactersWithTabsToEveryEighth) {
    const struct {
        std::string text;
        std::size_t offset;
        std::uint64_t column;
    } cases[] = {
        {"abc", 0, 0},
        {"abc", 3, 3},
        {"\tX", 1, 8},
        {"1234567\tX", 8, 8},
        {"12345678\tX", 9, 16},
        {"\t\tX", 2, 16},
        {"\xC3\xA9X", 2, 1},          // two bytes, one character
        {"\xC3\xA9\tX", 3, 8},        // the tab after it still stops at eight
        {"\xE9X", 1, 1},              // a lone Latin-1 byte
        {"\xF0\x9F\x98\x80X", 4, 1},  // four bytes, one character
        {"\xC3(X", 2, 2},             // a broken sequence: each byte its own character
        {"\xED\xA0\x80X", 3, 3},      // an encoded surrogate is three characters
        {"ab\r\n\tX", 5, 8},          // counted from the start of the offset's own line
        {"ab\rcd\nxyz", 8, 2},
    };
    for (const auto& c : cases) {
        TextBuffer buffer;
        buffer.setText(c.text.data(), c.text.size());
        EXPECT_EQ(buffer.columnOf(c.offset), c.column) << testing::PrintToString(c.text);
    }
}

TEST(TextBuffer, FindsTheCharacterBoundaryNearestAColumn) {
    TextBuffer buffer;
    // Line 0: a tab (columns 0-8) and X; line 1: a, b, e acute (two bytes) and z; line 2: "a".
    const std::string text = "\tX\nab\xC3\xA9z\r\na";
    buffer.setText(text.data(), text.size());
    const struct {
        std::size_t line;
        double column;
        std::size_t offset;
    } cases[] = {
        {0, 0.0, 0},  {0, 3.9, 0}, {0, 4.0, 0},  // the left half of the tab, and a tie: left
        {0, 4.1, 1},  {0, 8.0, 1}, {0, 8.5, 1},  // before X
        {0, 8.6, 2},  {0, 99, 2},                // the end of the line
        {1, 0.0, 3},  {1, 1.4, 4}, {1, 2.4, 5},  // before the e acute
        {1, 2.6, 7},                             // after it, never inside it
        {1, 99, 8},                              // before the CR LF, never past it
        {2, 0.6, 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buffer.offsetNearColumn(c.line, c.column), c.offset)
            << "line " << c.line << ", column " << c.column;
    }
}

TEST(TextBuffer, KnowsItsOwnBytesWhereverTheyLie) {
    const std::string held = "line 0\r\nline 1\r\nline 2";
    TextBuffer buffer;
    ASSERT_TRUE(buffer.setText(held.data(), held.size()));
    const char* copy = buffer.text().data();
    EXPECT_NE(copy, held.data());  // a copy of its own

    std::string changed = held;
    changed[5] = '9';
    const std::string longer = held + "\n";
    const struct {
        const char* what;
        const char* bytes;
        std::size_t length;
        bool same;
    } cases[] = {
        {"the caller's bytes", held.data(), held.size(), true},
        {"the held copy itself", copy, held.size(), true},
        {"one byte changed", changed.data(), changed.size(), false},
        {"the same beginning, shorter", held.data(), held.size() - 1, false},
        {"the same beginning, longer", longer.data(), longer.size(), false},
        {"nothing", held.data(), 0, false},
        {"no bytes", nullptr, held.size(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buffer.holds(c.bytes, c.length), c.same) << c.what;

    // The same bytes again from other memory: nothing is copied.
    const std::string equal = held;
    ASSERT_TRUE(buffer.setText(equal.data(), equal.size()));
    EXPECT_EQ(buffer.text().data(), copy);

    // An empty text shows nothing, but the bytes are held on behind it.
    ASSERT_TRUE(buffer.setText(nullptr, 0));
    EXPECT_EQ(buffer.text(), "");
    EXPECT_EQ(buffer.lineCount(), 1u);
    EXPECT_TRUE(buffer.holds(held.data(), held.size()));
    ASSERT_TRUE(buffer.setText(held.data(), held.size()));
    EXPECT_EQ(buffer.text().data(), copy);
    EXPECT_EQ(buffer.lineCount(), 3u);

    // New bytes of the same length are copied in, and the old ones are no longer the same.
    ASSERT_TRUE(buffer.setText(changed.data(), changed.size()));
    EXPECT_EQ(buffer.text(), changed);
    EXPECT_FALSE(buffer.holds(held.data(), held.size()));
    EXPECT_EQ(buffer.line(0), "line 9");

    // Part of its own copy given back to it.
    const std::string_view part = buffer.text().substr(8, 10);
    const std::string expected(part);
    ASSERT_TRUE(buffer.setText(part.data(), part.size()));
    EXPECT_EQ(buffer.text(), expected);
    EXPECT_EQ(linesOf(buffer), (std::vector<std::string>{"line 1", "li"}));
}

// A shared block is shown where it lies, without a copy, and held until other bytes are shown;
// the same bytes in another block take its place with the index kept.
TEST(TextBuffer, ShowsASharedBlockWhereItLiesAndLetsItGoForOtherBytes) {
    const std::string text = "one\ntwo\r\nthree";
    const auto share = [](const std::string& bytes) {
        return std::shared_ptr<const char>(bytes.c_str(), [](const char*) {});
    };
    const std::string copyOfText = text;
    TextBuffer buffer;
    std::shared_ptr<const char> first = share(text);
    ASSERT_TRUE(buffer.setSharedText(first, text.size()));
    EXPECT_EQ(buffer.text().data(), text.data());
    EXPECT_EQ(buffer.text(), text);
    EXPECT_EQ(startsOf(buffer.lines()), (std::vector<std::uint32_t>{0, 4, 9}));
    EXPECT_EQ(buffer.lines().widestBound(), 5u);
    EXPECT_EQ(first.use_count(), 2);  // held by the buffer

    ASSERT_TRUE(buffer.setText(nullptr, 0));  // an empty text keeps the block held
    EXPECT_TRUE(buffer.holds(text.data(), text.size()));
    EXPECT_EQ(first.use_count(), 2);

    std::shared_ptr<const char> second = share(copyOfText);
    ASSERT_TRUE(buffer.setSharedText(second, copyOfText.size()));
    EXPECT_EQ(buffer.text().data(), copyOfText.data());
    EXPECT_EQ(startsOf(buffer.lines()), (std::vector<std::uint32_t>{0, 4, 9}));
    EXPECT_EQ(first.use_count(), 1) << "the first block is still held";
    EXPECT_EQ(second.use_count(), 2);

    const std::string other = "x\ny";
    ASSERT_TRUE(buffer.setText(other.data(), other.size()));
    EXPECT_NE(buffer.text().data(), other.data());  // a copy
    EXPECT_EQ(buffer.text(), other);
    EXPECT_EQ(second.use_count(), 1) << "a copied text still holds the shared block";

    ASSERT_TRUE(buffer.setSharedText(second, 3));  // a part: indexed anew
    EXPECT_EQ(buffer.text(), "one");
    EXPECT_EQ(startsOf(buffer.lines()), (std::vector<std::uint32_t>{0}));
}

// The lines of a text as the plain walk splits it, without their breaks.
std::vector<std::string> plainLinesOf(const std::string& text) {
    const PlainIndex index = plainIndexOf(text);
    std::vector<std::string> lines;
    for (std::size_t line = 0; line < index.starts.size(); ++line) {
        const std::size_t start = index.starts[line];
        std::size_t end = line + 1 < index.starts.size() ? index.starts[line + 1] : text.size();
        if (line + 1 < index.starts.size()) {
            end -= text[end - 1] == '\n' ? 1 : 0;
            end -= end > start && text[end - 1] == '\r' ? 1 : 0;
        }
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::shared_ptr<const char> shareOf(const std::string& bytes) {
    return std::shared_ptr<const char>(bytes.c_str(), [](const char*) {});
}

// Large texts whose breaks sit where the first part indexed at once ends and where the helper
// thread's pieces meet.
std::vector<std::pair<std::string, std::string>> textsIndexedLater() {
    constexpr std::size_t kLength = TextBuffer::kIndexLaterFrom + 3001;
    constexpr std::size_t kFirst = TextBuffer::kIndexFirstPart;
    constexpr std::size_t kPieceEnd = kFirst + TextBuffer::kIndexPiece;
    const auto with = [&](std::size_t at, const std::string& middle) {
        std::string text(kLength, 'a');
        for (std::size_t line = 90; line < kLength; line += 97)
            text[line] = line % 3 == 0 ? '\t' : '\n';
        text.replace(at, middle.size(), middle);
        return text;
    };
    const std::string manyLines = manyLinesOf(kLength);
    std::string longFirstLine(kLength, '\n');
    std::fill_n(longFirstLine.begin(), kFirst + 5000, 'x');
    longFirstLine[kFirst + 10] = '\t';
    std::string breaksOnlyLate(kLength, '\t');
    breaksOnlyLate[kLength - 7] = '\r';
    breaksOnlyLate[kLength - 1] = '\n';
    return {
        {"many lines of every kind", manyLines},
        {"a CR LF pair split by the first part's end", with(kFirst - 1, "\r\n")},
        {"a lone CR last in the first part", with(kFirst - 1, "\rb")},
        {"a CR LF pair split by a piece's end", with(kPieceEnd - 1, "\r\n")},
        {"a lone LF first in a piece", with(kPieceEnd, "\n")},
        {"a first line longer than the first part", longFirstLine},
        {"breaks only near the end", breaksOnlyLate},
        {"no break at all", std::string(kLength, '\t')},
        {"ends with a CR LF", with(kLength - 2, "\r\n")},
    };
}

// A large shared text shows its first lines before its whole index is made and, once it is, the
// index one pass makes; with no thread to be had it is indexed whole at once, alike.
TEST(TextBuffer, IndexesALargeSharedTextLaterAsAtOnce) {
    for (const bool threads : {true, false}) {
        for (const auto& [what, text] : textsIndexedLater()) {
            const std::string where = what + (threads ? "" : ", no thread");
            const PlainIndex expected = plainIndexOf(text);
            const std::vector<std::string> lines = plainLinesOf(text);
            std::unique_ptr<helperthreads::LimitStarts> noThread;
            if (!threads)
                noThread = std::make_unique<helperthreads::LimitStarts>(0);
            std::atomic<int> called{0};
            TextBuffer buffer;
            ASSERT_TRUE(buffer.setSharedText(shareOf(text), text.size(), [&] { ++called; }))
                << where;
            EXPECT_EQ(buffer.text().size(), text.size()) << where;
            EXPECT_GE(buffer.knownLineCount(), 1u) << where;
            EXPECT_LE(buffer.knownLineCount(), lines.size()) << where;
            EXPECT_LE(buffer.knownWidestBound(), expected.widestBound) << where;
            // The first lines and offsets, asked while the rest may still be indexed.
            for (std::size_t line = 0; line < 40; ++line) {
                EXPECT_EQ(buffer.hasLine(line), line < lines.size()) << where << ", line " << line;
                if (line < lines.size()) {
                    EXPECT_EQ(buffer.line(line), lines[line]) << where << ", line " << line;
                }
            }
            for (const std::size_t offset : {std::size_t{0}, std::size_t{100}, text.size() / 3}) {
                const auto after =
                    std::upper_bound(expected.starts.begin(), expected.starts.end(), offset);
                EXPECT_EQ(buffer.lineOf(offset),
                          static_cast<std::size_t>(after - expected.starts.begin()) - 1)
                    << where << ", offset " << offset;
            }
            // The whole index once it is asked for.
            EXPECT_EQ(buffer.lineCount(), lines.size()) << where;
            EXPECT_FALSE(buffer.indexing()) << where;
            EXPECT_TRUE(startsOf(buffer.lines()) == expected.starts) << where;
            EXPECT_EQ(buffer.lines().widestBound(), expected.widestBound) << where;
            EXPECT_EQ(buffer.knownLineCount(), lines.size()) << where;
            EXPECT_EQ(buffer.knownWidestBound(), expected.widestBound) << where;
            EXPECT_TRUE(linesOf(buffer) == lines) << where;
            EXPECT_EQ(buffer.lineOf(text.size()), lines.size() - 1) << where;
            EXPECT_EQ(called.load(), threads ? 1 : 0) << where;
        }
    }
}

// As the window shows each new conversion: the box is emptied and lets go of the block, the
// block is written again and shown again, while the old text's index may still be made; or
// another block comes straight away. Only the new bytes' lines show.
TEST(TextBuffer, ANewTextWhileTheIndexIsMadeShowsNoOldLine) {
    const auto texts = textsIndexedLater();
    const std::string& first = texts[0].second;   // many short lines
    const std::string& second = texts[5].second;  // one long line first
    std::string block = first;
    std::shared_ptr<const char> shared = shareOf(block);
    TextBuffer buffer;
    const std::vector<std::string> firstLines = plainLinesOf(first);
    const std::vector<std::string> secondLines = plainLinesOf(second);
    for (const auto* next : {&secondLines, &firstLines, &secondLines}) {
        ASSERT_TRUE(buffer.setSharedText(shared, block.size()));
        ASSERT_TRUE(buffer.setText(nullptr, 0));
        buffer.letGoOfSharedText();
        EXPECT_EQ(shared.use_count(), 1) << "the block is still held";
        block = next == &firstLines ? first : second;
        ASSERT_EQ(shared.get(), block.c_str()) << "the same block, written again";
        ASSERT_TRUE(buffer.setSharedText(shared, block.size()));
        EXPECT_EQ(buffer.line(0), (*next)[0]);
        EXPECT_EQ(buffer.line(1), (*next)[1]);
        EXPECT_EQ(buffer.lineCount(), next->size());
    }

    const std::string other = texts[8].second;
    ASSERT_TRUE(buffer.setSharedText(shared, block.size()));
    ASSERT_TRUE(buffer.setSharedText(shareOf(other), other.size()));  // no empty text between
    EXPECT_EQ(buffer.text().data(), other.data());
    EXPECT_TRUE(linesOf(buffer) == plainLinesOf(other));
    EXPECT_EQ(shared.use_count(), 1);

    // An empty text while the index is made, then the same bytes: they are shown again where
    // they lie, and their index, made on meanwhile, is whole.
    ASSERT_TRUE(buffer.setSharedText(shared, block.size()));
    ASSERT_TRUE(buffer.setText(nullptr, 0));
    EXPECT_EQ(buffer.lineCount(), 1u);
    ASSERT_TRUE(buffer.setText(block.data(), block.size()));
    EXPECT_EQ(buffer.text().data(), block.data());
    EXPECT_TRUE(startsOf(buffer.lines()) == plainIndexOf(block).starts);
}

TEST(TextColumns, ReadsWellFormedUtf8AndTakesAnyOtherByteAsItself) {
    const struct {
        std::string bytes;
        char32_t code;
        unsigned length;
    } cases[] = {
        {"A", U'A', 1},
        {"\t", U'\t', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},  // the last code point
        {"\xF4\x90\x80\x80", 0xF4, 1},      // beyond it
        {"\xC0\xAF", 0xC0, 1},              // overlong
        {"\xE0\x80\xAF", 0xE0, 1},          // overlong
        {"\xF0\x80\x80\xAF", 0xF0, 1},      // overlong
        {"\xED\xA0\x80", 0xED, 1},          // a surrogate
        {"\x80", 0x80, 1},                  // a continuation byte alone
        {"\xC3(", 0xC3, 1},                 // a lead byte without its continuation
        {"\xE2\x82", 0xE2, 1},              // cut short by the end
        {"\xFF", 0xFF, 1},
    };
    for (const auto& c : cases) {
        const textlines::Character character =
            textlines::characterAt(c.bytes.data(), c.bytes.data() + c.bytes.size());
        EXPECT_EQ(character.code, c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(character.length, c.length) << testing::PrintToString(c.bytes);
    }
}

TEST(TextColumns, StepsBackOverWholeCharactersButNotPastTheLineStart) {
    const struct {
        std::string text;
        std::size_t lineStart;
        std::size_t offset;
        std::size_t previous;
    } cases[] = {
        {"abc", 0, 2, 1},       {"ab\xC3\xA9", 0, 4, 2}, {"a\xF0\x9F\x98\x80", 0, 5, 1},
        {"a\x80\x80", 0, 3, 2},  // stray continuation bytes are one character each
        {"\xC3\xA9", 1, 2, 1},   // the line starts inside: not before its start
        {"xy", 1, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textlines::previousBoundary(c.text, c.lineStart, c.offset), c.previous)
            << testing::PrintToString(c.text) << " from " << c.offset;
    }
}

}  // namespace
