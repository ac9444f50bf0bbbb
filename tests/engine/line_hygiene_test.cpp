// Line hygiene in the same pass as either rule set: trailing blanks, line-end forms and the final
// line end (added, removed, or exactly one), as worked examples in the T-and-dot notation (R for
// CR, N for LF), agreement with the line-by-line reference on random text for every combination,
// and the same bytes for any chunking, a CR LF split between chunks included.
#include <gtest/gtest.h>

#include <random>

#include "reference/ReferenceText.h"
#include "support/EngineHarness.h"

using engine::ByteOrderMark;
using engine::LineEndForm;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using engine::TextOptions;

namespace {

std::string Notation(std::string_view text) {
    std::string shown;
    for (const char c : ToNotation(text))
        shown += c == '\r' ? 'R' : c == '\n' ? 'N' : c;
    return shown;
}

std::string FromLineNotation(std::string_view notation) {
    std::string text;
    for (const char c : FromNotation(notation))
        text += c == 'R' ? '\r' : c == 'N' ? '\n' : c;
    return text;
}

// The same bytes for any chunking, a CR LF split between chunks included.
void ExpectForAnyChunking(const TextOptions& options, const char* source, const char* expected) {
    const std::string text = FromLineNotation(source);
    for (const std::vector<std::size_t>& chunks :
         std::vector<std::vector<std::size_t>>{{1 << 20}, {1}, {2}, {3, 1}}) {
        EXPECT_EQ(Notation(RunPipeline(options, text, chunks)), expected);
    }
}

TextOptions Hygiene(bool trim, LineEndForm ends, bool finalNewline) {
    TextOptions options;
    options.conversion.direction = TabsToSpaces;
    options.conversion.tabWidth = 4;
    options.hygiene = {trim, ends, finalNewline};
    return options;
}

TextOptions Removing(bool trim, LineEndForm ends) {
    TextOptions options = Hygiene(trim, ends, false);
    options.hygiene.removeFinalLineEnds = true;
    return options;
}

TextOptions Single(bool trim) {
    TextOptions options = Hygiene(trim, LineEndForm::Keep, true);
    options.hygiene.dropBlankLinesAtEnd = true;
    return options;
}

// Every hygiene combination, indentation kept, agrees with the reference in one feed and in
// chunks of 64 and of `cut` + 1 bytes.
void ExpectEveryHygieneAgrees(const std::string& text, std::size_t cut) {
    for (unsigned combination = 0; combination < 64; ++combination) {
        // Bit 0 trims, bits 1-2 choose the line-end form, bit 3 adds the final line end, bit 4
        // drops the blank lines at the end (with bit 3: single), bit 5 removes the final line
        // ends.
        TextOptions options;
        options.keepIndentation = true;
        options.hygiene.trimTrailing = combination & 1;
        options.hygiene.lineEnds = static_cast<LineEndForm>((combination >> 1) % 4);
        options.hygiene.removeFinalLineEnds = (combination >> 5) & 1;
        options.hygiene.addFinalNewline = ((combination >> 3) & 1) && !(combination >> 5);
        options.hygiene.dropBlankLinesAtEnd = (combination >> 4) & 1;
        SCOPED_TRACE(Notation(text) + " / " + std::to_string(combination));
        const std::string expected = ReferenceText(options, text);
        for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{64}, cut + 1}) {
            ASSERT_EQ(RunPipeline(options, text, {chunk}), expected) << "chunk " << chunk;
        }
    }
}

TEST(LineHygiene, WorkedExamples) {
    const auto keep = LineEndForm::Keep, lf = LineEndForm::Lf, crlf = LineEndForm::CrLf;
    const struct {
        const char* name;
        TextOptions options;
        const char* source;
        const char* expected;
    } cases[] = {
        {"trim before LF, CR LF, lone CR and the end", Hygiene(true, keep, false),
         "a..NbT.RNc.RdTT", "aNbRNcRd"},
        {"blanks inside a line stay", Hygiene(true, keep, false), "a..b.N", "a..bN"},
        {"a blank line becomes empty", Hygiene(true, keep, false), "T..NxN", "NxN"},
        {"window expansion before trimming", Hygiene(true, keep, false), "aTN", "aN"},
        {"every end to LF", Hygiene(false, lf, false), "aRNbRcNd", "aNbNcNd"},
        {"every end to CR LF", Hygiene(false, crlf, false), "aRNbRcNdN", "aRNbRNcRNdRN"},
        {"final LF added", Hygiene(false, keep, true), "a.", "a.N"},
        {"final end in the chosen form", Hygiene(false, crlf, true), "aNb", "aRNbRN"},
        {"a text ending in a lone CR has its end", Hygiene(false, keep, true), "aR", "aR"},
        {"an empty text stays empty", Hygiene(true, crlf, true), "", ""},
        {"blanks alone: trimmed, then ended", Hygiene(true, keep, true), "..", "N"},
        {"everything at once", Hygiene(true, lf, true), "Tx.RN..yT", "....xN..yN"},
        {"every end to CR", Hygiene(false, LineEndForm::Cr, false), "aRNbNcRd", "aRbRcRd"},
        {"final ends removed", Removing(false, keep), "aNbNRN", "aNb"},
        {"...after the trimmed blanks", Removing(true, keep), "aN..NTRN", "a"},
        {"...but not the blanks of a line without trimming", Removing(false, keep), "aN..N",
         "aN.."},
        {"...a CR LF cut by the chunks included", Removing(false, crlf), "aRNbR", "aRNb"},
        {"a text of line ends becomes empty", Removing(false, lf), "NRNR", ""},
        {"single: one line end, the blank lines gone", Single(false), "aNN..NTN", "aN"},
        {"single: one added", Single(false), "a", "aN"},
        {"single: blank lines inside stay", Single(true), "aN.NbN..", "aNNbN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = FromLineNotation(c.source);
        for (const std::vector<std::size_t>& chunks :
             std::vector<std::vector<std::size_t>>{{1 << 20}, {1}, {2}, {3, 1}}) {
            EXPECT_EQ(Notation(RunPipeline(c.options, source, chunks)), c.expected);
        }
        EXPECT_EQ(Notation(ReferenceText(c.options, source)), c.expected);
    }
}

TEST(LineHygiene, EveryCombinationWithEitherRuleSetAgreesWithTheReference) {
    std::mt19937 random(5);
    const char* pieces[] = {" ", "\t", "   ", "x", "yz", "\n", "\r\n", "\r", "\t\t ", "        "};
    for (int round = 0; round < 40; ++round) {
        // Every other text opens with a byte order mark, which each third round adds or removes.
        std::string text = round % 2 ? "\xEF\xBB\xBF" : "";
        const std::size_t count = random() % 400;
        for (std::size_t i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        for (unsigned combination = 0; combination < 512; ++combination) {
            // Bit 0 trims, bit 1 adds the final line end (bit 8: removes the final line ends),
            // bits 2-3 choose the line-end form, bits 4-6 the rule set, bit 7 drops the blank
            // lines at the end.
            TextOptions options;
            options.hygiene.dropBlankLinesAtEnd = (combination >> 7) & 1;
            options.hygiene.trimTrailing = combination & 1;
            const bool finalLineEnd = (combination >> 1) & 1, removing = combination >> 8;
            options.hygiene.addFinalNewline = finalLineEnd && !removing;
            options.hygiene.removeFinalLineEnds = finalLineEnd && removing;
            options.hygiene.lineEnds = static_cast<LineEndForm>((combination >> 2) % 4);
            const unsigned mode = (combination >> 4) % 8;
            options.leadingOnly = mode >= 4;
            options.conversion.direction = (mode & 1) ? SpacesToTabs : TabsToSpaces;
            options.conversion.tabWidth = static_cast<std::uint8_t>(2 + round % 7);
            options.hygiene.byteOrderMark = static_cast<ByteOrderMark>(round / 2 % 3);
            if (!options.leadingOnly && (mode & 2)) {
                options.conversion.stripExcessSpacing = 1;
                options.conversion.truncateTrailingSpaces = 1;
            }
            if (options.leadingOnly && (mode & 2))
                options.fromWidth = 3;
            SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(combination));
            const std::string expected = ReferenceText(options, text);
            EXPECT_EQ(RunPipeline(options, text, {1 << 20}), expected);
            EXPECT_EQ(RunPipeline(options, text, {static_cast<std::size_t>(1 + round % 5), 2}),
                      expected);
        }
    }
}

// Long runs of lines that need no decision are searched 64 bytes at a time: each line end form,
// trailing blanks, a blank line and a run of blanks that starts a line, put at every place around
// the first block ends (a CR or blanks as a block's last byte, a CR LF or a run of blanks across
// two blocks), between lines ended in each form and before either more text or blank lines to
// the text's end, agree with the reference for every hygiene combination and chunking. On the
// wide path, CR LF is asked for 32 bytes at a time: runs of line ends as long as two such pieces,
// and CR LFs split between them, are among the events.
class LineHygieneOnEachPath : public OnEachEnginePath {};
VYN_ON_EACH_ENGINE_PATH(LineHygieneOnEachPath);

TEST_P(LineHygieneOnEachPath, LinesAroundBlockEndsAgreeWithTheReference) {
    const std::string lineEndRun(70, '\n');
    std::string crLfsAndLfs;
    for (int i = 0; i < 24; ++i)
        crLfsAndLfs += i % 3 ? "\n" : "\r\n";
    const std::string events[] = {"\n",     "\r\n", "\r",       " \n",       "\t\t\r\n",
                                  "  \r",   "\n\n", "\n   \n",  "\n \t\r\n", "\n    x",
                                  "\r\r\n", "\n\r", lineEndRun, crLfsAndLfs};
    const auto lines = [](std::size_t length, const char* lineEnd) {
        std::string text;
        while (text.size() < length)
            text += text.size() % 23 == 22 ? lineEnd : std::string(1, 'a' + text.size() % 7);
        return text;
    };
    std::string blankLines;  // runs of blanks of every length, each on a line of its own
    for (std::size_t run = 0; run < 70; run += 3)
        blankLines += std::string(run, ' ') + "\n";
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        for (const std::string& tail : {lines(150, lineEnd) + "\n  \n", blankLines}) {
            for (std::size_t offset = 54; offset < 140; offset += offset == 74 ? 44 : 1) {
                for (const std::string& event : events) {
                    const std::string text = lines(offset, lineEnd) + event + tail;
                    ExpectEveryHygieneAgrees(text, offset);
                }
            }
        }
    }
}

// Markdown: two or more spaces after a line's text break the line where it is rendered, so
// trimming keeps them; a single space, tabs, a blank line's blanks and the text's last blanks
// still go. Any chunking, a CR LF split between chunks included, gives the same bytes.
TEST(LineHygiene, HardLineBreaksSurviveTrimmingWhenKept) {
    const struct {
        const char* name;
        const char* source;
        const char* expected;
    } cases[] = {
        {"two spaces before LF, CR LF and a lone CR", "a..Nb..RNc...Rd", "a..Nb..RNc...Rd"},
        {"one space goes", "a.Nb", "aNb"},
        {"a tab in the run is no hard break", "a.TNb.T.N", "aNbN"},
        {"a blank line's spaces go", "a..N....Nb", "a..NNb"},
        {"the text's last spaces break nothing", "a..Nb..", "a..Nb"},
        {"spaces inside the line stay as they were", "a..b...N", "a..b...N"},
    };
    TextOptions options = Hygiene(true, LineEndForm::Keep, false);
    options.keepIndentation = true;
    options.hygiene.keepHardLineBreaks = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectForAnyChunking(options, c.source, c.expected);
    }
}

// Blank lines at the text's end go, whatever their line ends and blanks; the last line with
// text keeps its own line end, and blank lines inside the text stay.
TEST(LineHygiene, BlankLinesAtTheEndGo) {
    const struct {
        const char* name;
        const char* source;
        const char* expected;
    } cases[] = {
        {"empty and blank lines", "aNN..NTN", "aN"},
        {"CR LF and lone CR ends", "aRNRNR.R", "aRN"},
        {"a last blank line without its end", "aN..", "aN"},
        {"blank lines inside the text stay", "aNN..NbNN", "aNN..NbN"},
        {"a text of blank lines only", "N..NRN", ""},
        {"text without a line end", "aN.a", "aN.a"},
        {"a lone CR, then a blank line", "aR..NR", "aR"},
    };
    TextOptions options;
    options.keepIndentation = true;
    options.hygiene.dropBlankLinesAtEnd = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectForAnyChunking(options, c.source, c.expected);
    }
}

// Without hygiene the window's rules give StreamConverter's bytes exactly.
TEST(LineHygiene, NoneAskedLeavesTheWindowRulesAlone) {
    const std::string text = FromNotation("a..TbT.....c\r\n....T\r..d   ");
    for (unsigned width = 2; width <= 8; ++width) {
        for (const auto& conversion : {Expanding(width), Expanding(width, true), Compressing(width),
                                       Compressing(width, true)}) {
            TextOptions options;
            options.conversion = conversion;
            EXPECT_EQ(RunPipeline(options, text, {3}), RunStream(conversion, text, {1 << 20}));
        }
    }
}

// Indentation kept (tabs that are syntax): blanks move only where hygiene moves them, in both
// directions and either rule set, for any chunking.
TEST(LineHygiene, KeptIndentationChangesOnlyWhatHygieneAsks) {
    const std::string text = FromLineNotation("T..aT..bT..N....cRNTTN..T..N.....TdT..");
    const std::string trimmedLf = FromLineNotation("T..aT..bN....cNNN.....TdN");
    for (const bool leadingOnly : {false, true}) {
        for (const auto direction : {TabsToSpaces, SpacesToTabs}) {
            TextOptions options;
            options.conversion.direction = direction;
            options.conversion.tabWidth = 4;
            options.leadingOnly = leadingOnly;
            options.keepIndentation = true;
            EXPECT_EQ(RunPipeline(options, text, {3}), text);
            options.hygiene = {true, LineEndForm::Lf, true};
            for (const std::size_t chunk : {1, 2, 7, 1 << 20})
                EXPECT_EQ(RunPipeline(options, text, {chunk}), trimmedLf);
        }
    }
}

// A UTF-8 byte order mark added or removed at the text's start only, a mark cut between chunks
// included; the first line's indentation is converted as if the mark were not there (an editor
// shows none), and a mark kept stays a mark of three bytes to the window's byte columns.
TEST(LineHygiene, ByteOrderMarkAddedOrRemovedAtTheStartOnly) {
    const std::string mark = "\xEF\xBB\xBF";
    const auto add = ByteOrderMark::Add, remove = ByteOrderMark::Remove, keep = ByteOrderMark::Keep;
    const struct {
        const char* name;
        ByteOrderMark wanted;
        bool trim;
        std::string source, expected;
    } cases[] = {
        {"removed, indentation converted", remove, false, mark + "\tx\n\ty\n", "    x\n    y\n"},
        {"nothing to remove", remove, false, "\tx\n", "    x\n"},
        {"only a mark", remove, false, mark, ""},
        {"a mark's start is no mark", remove, false, "\xEF\xBBx\n", "\xEF\xBBx\n"},
        {"a mark's start at the end", remove, false, "\xEF\xBB", "\xEF\xBB"},
        {"not at the start", remove, false, "x" + mark + "\n", "x" + mark + "\n"},
        {"added", add, false, "\tx\n", mark + "    x\n"},
        {"added once", add, false, mark + "\tx\n", mark + "    x\n"},
        {"an empty text gets none", add, false, "", ""},
        {"a byte is text", add, false, "\xEF", mark + "\xEF"},
        {"added with trimming", add, true, "a \t\n", mark + "a\n"},
        {"kept: three bytes to the window", keep, false, mark + "\tx\n", mark + " x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextOptions options;
        options.conversion.direction = TabsToSpaces;
        options.conversion.tabWidth = 4;
        options.hygiene.trimTrailing = c.trim;
        options.hygiene.byteOrderMark = c.wanted;
        EXPECT_EQ(RunPipelineInEveryChunking(options, c.source), c.expected);
        options.leadingOnly = true;
        if (c.wanted != keep) {
            EXPECT_EQ(RunPipelineInEveryChunking(options, c.source), c.expected);
        }
    }
}

}  // namespace
