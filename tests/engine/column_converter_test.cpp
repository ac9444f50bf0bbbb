// Tabs and spaces by the columns a person sees (--rules=editor, and --leading-only with a list of
// stops): worked examples of GNU's rules in the T-and-dot notation, the columns of UTF-8
// characters, and on random text of every kind the line-by-line reference, every character's
// column kept and the same bytes for any chunking, at every width 1..32 and with lists, on each
// path of the engine.
#include <gtest/gtest.h>

#include <random>

#include "reference/ReferenceText.h"
#include "support/EngineHarness.h"

using engine::ColumnRules;
using engine::ConversionDirection;
using engine::SpacesToTabs;
using engine::TabStops;
using engine::TabsToSpaces;
using engine::TextOptions;

namespace {

// Builds a stop list from its three fields. The defaults, no After rule and an every of 0, give
// the plain listed stops; past the last of them a tab expands to one space and spaces are left as
// they are, as the worked examples show.
TabStops List(std::vector<std::uint32_t> listed, TabStops::After after = TabStops::After::None,
              std::uint32_t every = 0) {
    TabStops stops;
    stops.listed = std::move(listed);
    stops.after = after;
    stops.every = every;
    return stops;
}

// Every option set here uses the editor rules. An empty TabStops leaves the stops every width
// columns, as the cases without a list show. The width is stored in one byte, which holds the 1 to
// 32 tried below.
TextOptions Columns(ConversionDirection direction, unsigned width, TabStops stops = {},
                    bool leadingOnly = false) {
    TextOptions options;
    options.rules = ColumnRules::Editor;
    options.leadingOnly = leadingOnly;
    options.conversion.direction = direction;
    options.conversion.tabWidth = static_cast<std::uint8_t>(width);
    options.tabStops = std::move(stops);
    return options;
}

std::string Convert(const TextOptions& options, const std::string& text) {
    return RunPipelineInEveryChunking(options, text);
}

// The direction is stored in another type in the options and is cast back here. The reference gets
// the same width, stops and leading-only flag as the engine, so any difference comes from the
// engine alone.
std::string Reference(const TextOptions& options, const std::string& text) {
    return ReferenceColumns(static_cast<ConversionDirection>(options.conversion.direction),
                            options.conversion.tabWidth, options.tabStops, options.leadingOnly,
                            text);
}

// VYN_ON_EACH_ENGINE_PATH at the end of the file instantiates this fixture, so each TEST_P below
// runs once for each engine path.
class ColumnConverterTest : public OnEachEnginePath {};

TEST_P(ColumnConverterTest, WorkedExamples) {
    // Stops are counted in columns from the line's start, beginning at 0. For plus4 they fall at
    // 2, 6 and 10, so "TaTbTc" gives two spaces, 'a' at 2, three spaces, 'b' at 6, three spaces
    // and 'c'. For multiples4 they fall at 2, 4 and 8, which gives "..a.b...c".
    const auto plus4 = List({2}, TabStops::After::Increment, 4);
    const auto multiples4 = List({2}, TabStops::After::Multiple, 4);
    const struct {
        const char* name;
        TextOptions options;
        const char* source;
        const char* expected;
    } cases[] = {
        {"a tab inside the line", Columns(TabsToSpaces, 4), "abTc\n", "ab..c\n"},
        {"width 1", Columns(TabsToSpaces, 1), "aTbTTc", "a.b..c"},
        {"stops listed", Columns(TabsToSpaces, 8, List({4, 8, 12})), "TaTbcTd", "....a...bc..d"},
        {"past the last stop a tab is one space", Columns(TabsToSpaces, 8, List({2, 4})),
         "abcdeTfTg", "abcde.f.g"},
        {"+4: every 4 columns from the last stop", Columns(TabsToSpaces, 8, plus4), "TaTbTc",
         "..a...b...c"},
        {"/4: multiples of 4 past the last stop", Columns(TabsToSpaces, 8, multiples4), "TaTbTc",
         "..a.b...c"},
        {"a backspace goes back a column", Columns(TabsToSpaces, 4), "ab\bTx", "ab\b...x"},
        {"a lone CR starts a line", Columns(TabsToSpaces, 4), "abTc\rTd\r\nTe",
         "ab..c\r....d\r\n....e"},
        {"blanks reaching a stop become a tab", Columns(SpacesToTabs, 4), "ab......x", "abTTx"},
        {"a single space before a stop stays", Columns(SpacesToTabs, 4), "abc.d....e", "abc.dT.e"},
        {"...unless more blanks follow it", Columns(SpacesToTabs, 4), "abc..d", "abcT.d"},
        {"...a tab among them", Columns(SpacesToTabs, 4), "abc.Td", "abcTTd"},
        {"spaces before a tab's stop go", Columns(SpacesToTabs, 4), "a..Tb", "aTb"},
        {"a single space at the line's start reaching a stop", Columns(SpacesToTabs, 1), ".x..y",
         "TxTTy"},
        {"blanks left before the line end", Columns(SpacesToTabs, 4), "abc...\nx..", "abcT..\nx.."},
        {"past the last stop the line stays", Columns(SpacesToTabs, 8, List({4, 8})),
         "........x........y", "TTx........y"},
        {"past the last stop the line stays, though a backspace goes back before it",
         Columns(SpacesToTabs, 8, List({4, 8, 12})), "0123456789abcd.x.yz\b\b\b\b\b\b\b\b\b\ba...;",
         "0123456789abcd.x.yz\b\b\b\b\b\b\b\b\b\ba...;"},
        {"leading only, stops listed", Columns(SpacesToTabs, 8, List({2, 6}), true),
         "........x......y", "TT..x......y"},
        {"leading only, expanding with a list", Columns(TabsToSpaces, 8, plus4, true), "TTxTy",
         "......xTy"},
        {"empty text", Columns(SpacesToTabs, 4), "", ""},
    };
    // Each case is checked twice: against the hand-written expectation, and for agreement with the
    // reference. SCOPED_TRACE names the case that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = FromNotation(c.source);
        const std::string got = Convert(c.options, source);
        EXPECT_EQ(ToNotation(got), c.expected);
        EXPECT_EQ(ToNotation(Reference(c.options, source)), ToNotation(got));
    }
}

// Columns as a terminal shows them: wide characters two, combining and zero-width characters
// none, a byte that is not UTF-8 one, and every byte written unchanged.
TEST_P(ColumnConverterTest, CharactersTakeTheirDisplayWidth) {
    // All of these cases use width 4. For example, "日本" takes four columns, so its tab reaches the
    // stop at 8 with four spaces. The surrogate's three bytes count one column each, leaving a
    // single space. The cut character and the overlong form count two columns each, leaving two
    // spaces.
    const struct {
        const char* name;
        ConversionDirection direction;
        const char* source;
        const char* expected;
    } cases[] = {
        {"wide", TabsToSpaces, "日本\tx", "日本    x"},
        {"combining mark", TabsToSpaces, "e\xCC\x81\ty", "e\xCC\x81   y"},
        {"emoji", TabsToSpaces, "\xF0\x9F\x98\x80\tx", "\xF0\x9F\x98\x80  x"},
        {"emoji with a variation selector", TabsToSpaces, "\xE2\x9D\xA4\xEF\xB8\x8F\tx",
         "\xE2\x9D\xA4\xEF\xB8\x8F   x"},
        {"fullwidth letter", TabsToSpaces, "\xEF\xBC\xA1\tx", "\xEF\xBC\xA1  x"},
        {"zero-width space", TabsToSpaces, "ab\xE2\x80\x8B\tx", "ab\xE2\x80\x8B  x"},
        {"an invalid byte", TabsToSpaces, "a\xFF\tx", "a\xFF  x"},
        {"a character cut short", TabsToSpaces, "\xE6\x97\tx", "\xE6\x97  x"},
        {"an overlong form", TabsToSpaces, "\xC0\xAF\tx", "\xC0\xAF  x"},
        {"a surrogate", TabsToSpaces, "\xED\xA0\x80\tx", "\xED\xA0\x80 x"},
        {"a CR inside a line", TabsToSpaces, "日本\r\tx", "日本\r    x"},
        {"wide, compressing", SpacesToTabs, "日本    x", "日本\tx"},
        {"one space after wide text reaching a stop stays", SpacesToTabs, "日a x", "日a x"},
        {"...unless more follow", SpacesToTabs, "日a  x", "日a\t x"},
        {"combining, compressing", SpacesToTabs, "e\xCC\x81   y  z", "e\xCC\x81\ty  z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextOptions options = Columns(c.direction, 4);
        const std::string got = Convert(options, c.source);
        // Compared as raw bytes rather than in notation, since the expectations hold UTF-8 and
        // other high bytes as they are.
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(Reference(options, c.source), got);
    }
}

// The window's one-byte counter wraps after 255 columns; an editor's columns do not.
TEST_P(ColumnConverterTest, ColumnsDoNotWrap) {
    // 'x' fills column 0, so the first tab adds 7 spaces and the other 39 tabs add 8 each: 7 + 312
    // = 319. Both directions run past column 255, where a one-byte counter would wrap.
    const std::string tabs(40, '\t');
    EXPECT_EQ(Convert(Columns(TabsToSpaces, 8), "x" + tabs + "y"),
              "x" + std::string(319, ' ') + "y");
    EXPECT_EQ(Convert(Columns(SpacesToTabs, 8), std::string(320, ' ') + "y"), tabs + "y");
}

// Random text of every kind: blanks of both kinds anywhere, every line end, backspaces, wide,
// combining and zero-width characters, invalid and cut UTF-8, long lines.
std::string MixedText(std::mt19937& random, std::size_t lines) {
    const char* pieces[] = {" ",       "\t",        "  ",           "    ",
                            "x",       "ab",        "\t\t",         "\n",
                            "\r\n",    "\r",        "=;",           "日本",
                            "é",       "e\xCC\x81", "\xE2\x80\x8B", "\xF0\x9F\x98\x80",
                            "\xFF",    "\xE6\x97",  "\b",           "wide text here",
                            "        "};
    // Each line holds 0 to 23 random pieces and ends in LF. Pieces that end lines, such as CR, can
    // still split it further.
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t count = random() % 24;
        for (std::size_t i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        text += "\n";
    }
    return text;
}

// Each width from 1 to 32 gets a fresh text, so a failure depends on the width as well as the
// options.
TEST_P(ColumnConverterTest, KeepsEveryCharactersColumnAndAgreesWithTheReference) {
    std::mt19937 random(23);
    std::vector<TabStops> lists = {{},
                                   List({4, 8, 12}),
                                   List({2}, TabStops::After::Increment, 4),
                                   List({3, 5}, TabStops::After::Multiple, 8),
                                   List({1, 2, 3, 33, 40})};
    for (unsigned width = 1; width <= 32; ++width) {
        const std::string text = MixedText(random, 120);
        // The list is chosen by width % 5. Each list therefore meets about six widths, and the
        // empty list meets widths 5, 10 and so on.
        const TabStops& stops = lists[width % lists.size()];
        for (const auto direction : {TabsToSpaces, SpacesToTabs}) {
            for (const bool leadingOnly : {false, true}) {
                SCOPED_TRACE(std::to_string(width) +
                             (direction == TabsToSpaces ? " spaces" : " tabs") +
                             (leadingOnly ? " leading" : ""));
                const TextOptions options = Columns(direction, width, stops, leadingOnly);
                const std::string once = Convert(options, text);
                // The engine's output must equal the reference exactly, in all four combinations
                // of direction and leading-only.
                EXPECT_TRUE(once == Reference(options, text));
                // Converting must not move any character's display column under the same width and
                // stops.
                EXPECT_EQ(DisplayLayout(once, width, stops), DisplayLayout(text, width, stops));
                // Only full expansion must remove every tab: past the last listed stop a tab still
                // becomes one space. With leading-only, tabs after the first non-blank stay, as in
                // "......xTy" above.
                if (direction == TabsToSpaces && !leadingOnly) {
                    EXPECT_EQ(once.find('\t'), std::string::npos);
                }
            }
        }
    }
}

VYN_ON_EACH_ENGINE_PATH(ColumnConverterTest);

}  // namespace
