// The real vyn-convert with the options for keeping a codebase tidy: --leading-only (and its
// from-width) and line hygiene giving the engine's bytes for files and standard input (their
// usage errors are command_line_test's), agreement with GNU expand and unexpand (--rules=editor,
// --leading-only, lists of stops), the rows of --check in every format on one fixture holding
// every kind of finding, the documents (SARIF, checkstyle, codeclimate) as their readers take
// them, the summary line, and --diff whose patch, applied by git, gives exactly what -i writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "cli/Reporter.h"
#include "engine/TextPipeline.h"
#include "support/CliTestSupport.h"

using namespace cli;

using engine::ColumnRules;
using engine::ConversionDirection;
using engine::HygieneOptions;
using engine::LineEndForm;
using engine::SpacesToTabs;
using engine::TabStops;
using engine::TabsToSpaces;
using engine::TextOptions;
using engine::TextPipeline;
using namespace clitest;

namespace {

// Path of the binary under test, fixed at build time by VYN_CONVERT_PATH; every Run call and each
// direct RunProcess of kProgram starts this executable.
const std::string kProgram = VYN_CONVERT_PATH;

// Builds the TextOptions that a row of command-line arguments should produce. width and fromWidth
// are narrowed to std::uint8_t, so they must stay below 256 (the rows here use at most 32).
// fromWidth stays 0 and hygiene stays default-constructed unless a row passes --from-width or
// line-hygiene options.
TextOptions Options(ConversionDirection direction, unsigned width, bool leadingOnly,
                    HygieneOptions hygiene = {}, unsigned fromWidth = 0) {
    TextOptions options;
    options.conversion.direction = direction;
    options.conversion.tabWidth = static_cast<std::uint8_t>(width);
    options.leadingOnly = leadingOnly;
    options.fromWidth = static_cast<std::uint8_t>(fromWidth);
    options.hygiene = hygiene;
    return options;
}

// The engine's whole pass over a text in one feed.
std::string Passed(const std::string& text, const TextOptions& options) {
    // The output buffer is sized by MaxFeedOutput for the whole input plus MaxFinishOutput, so a
    // single Feed and then Finish cannot write past it. Finish writes after Feed's bytes, and its
    // count is added to size, so the returned string holds both in order.
    TextPipeline pipeline(options);
    std::vector<unsigned char> out(pipeline.MaxFeedOutput(text.size()) +
                                   pipeline.MaxFinishOutput());
    std::size_t size =
        pipeline.Feed(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
    size += pipeline.Finish(out.data() + size);
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// Each test gets a fresh TempFolder. Run starts the real binary with that folder as its working
// directory, so relative names such as "in.c" or "gen.txt" resolve inside it. `in` becomes its
// standard input, and an empty string gives an empty input.
class ConvertCodebaseTest : public ::testing::Test {
  protected:
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& in = "") {
        ProcessSetup setup;
        setup.workingFolder = folder_.path();
        setup.input = in;
        return RunProcess(kProgram, arguments, setup);
    }

    // Created per test and shared by Run and by the direct RunProcess calls that build absolute
    // paths with folder_ / name.
    TempFolder folder_;
};

TEST_F(ConvertCodebaseTest, EveryNewOptionGivesTheEnginesBytes) {
    // The three HygieneOptions fields are given by position. Judging by the rows that use them,
    // the first goes with --trim-trailing, the second with --eol and the third with
    // --final-newline=add.
    const HygieneOptions trim{true, LineEndForm::Keep, false};
    const HygieneOptions all{true, LineEndForm::CrLf, true};
    const HygieneOptions lf{false, LineEndForm::Lf, true};
    // Each row pairs a spelling of the options with the TextOptions the engine should get. Short,
    // attached and alias forms (--initial, --first-only, -t32, --tabs=1, -w3) must land on the
    // same options as the long forms.
    const struct {
        std::vector<std::string> arguments;
        TextOptions options;
    } cases[] = {
        {{"--leading-only"}, Options(TabsToSpaces, 8, true)},
        {{"--initial", "--to-tabs", "-t", "4"}, Options(SpacesToTabs, 4, true)},
        {{"--first-only", "--tabs=1"}, Options(TabsToSpaces, 1, true)},
        {{"--leading-only", "-t32", "--to-tabs"}, Options(SpacesToTabs, 32, true)},
        {{"--leading-only", "--from-width", "2", "-w", "4"}, Options(TabsToSpaces, 4, true, {}, 2)},
        {{"--leading-only", "--from-width=8", "-w3", "--to-tabs"},
         Options(SpacesToTabs, 3, true, {}, 8)},
        {{"--trim-trailing"}, Options(TabsToSpaces, 8, false, trim)},
        {{"--to-tabs", "-w", "4", "--truncate-trailing", "--trim-trailing", "--eol=crlf",
          "--final-newline=add"},
         [&] {
             // Built in a lambda because --truncate-trailing sets
             // conversion.truncateTrailingSpaces, which Options does not take.
             auto o = Options(SpacesToTabs, 4, false, all);
             o.conversion.truncateTrailingSpaces = 1;
             return o;
         }()},
        {{"--leading-only", "--to-tabs", "--eol", "lf", "--final-newline", "add"},
         Options(SpacesToTabs, 8, true, lf)},
        {{"--eol=keep", "--final-newline=keep", "-w", "5"}, Options(TabsToSpaces, 5, false)},
        {{"--eol=cr", "--final-newline=remove"},
         [&] {
             // --final-newline=remove leaves the third hygiene field false and sets
             // removeFinalLineEnds instead.
             auto o = Options(TabsToSpaces, 8, false, {false, LineEndForm::Cr, false});
             o.hygiene.removeFinalLineEnds = true;
             return o;
         }()},
        {{"--final-newline=single", "-a", "-t", "2,+4", "--to-tabs"},
         [&] {
             // This row shows that --final-newline=single means the add flag plus
             // dropBlankLinesAtEnd, and that -a here selects ColumnRules::Editor.
             auto o = Options(SpacesToTabs, 8, false, {false, LineEndForm::Keep, true});
             o.hygiene.dropBlankLinesAtEnd = true;
             o.rules = ColumnRules::Editor;
             // The stop list "2,+4" parses into one listed stop, 2, then an After::Increment tail
             // with every = 4. The 8 passed to Options stays as tabWidth.
             o.tabStops.listed = {2};
             o.tabStops.after = TabStops::After::Increment;
             o.tabStops.every = 4;
             return o;
         }()},
        {{"--rules=editor", "-w", "3"},
         [&] {
             // --rules=editor on its own, with the default direction (to spaces) at width 3.
             auto o = Options(TabsToSpaces, 3, false);
             o.rules = ColumnRules::Editor;
             return o;
         }()},
    };
    // The fixed tail ends the text with a line of a tab and spaces, then an empty line and a line
    // of one space. This gives --trim-trailing, --final-newline and the blank-line options
    // something to act on at the end of the file.
    const std::string text = SampleText(60000, 5) + "\t  \n\n \n";
    WriteFile(folder_ / "in.c", text);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // Computed in-process by the engine, so the binary must add, drop or reorder nothing
        // around the engine's bytes, whether it reads a file or standard input.
        const std::string expected = Passed(text, c.options);
        auto arguments = c.arguments;
        // The copy gets the file name appended, while the standard-input run below reuses the bare
        // arguments and feeds the text instead.
        arguments.push_back("in.c");
        const auto fromFile = Run(arguments);
        EXPECT_EQ(fromFile.exitCode, 0);
        EXPECT_EQ(fromFile.err, "");
        // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch of these large strings prints
        // only the short message and not both strings.
        EXPECT_TRUE(fromFile.out == expected) << "file output differs";
        // Only the output is compared for standard input; the exit code and error stream are
        // checked on the file run.
        const auto fromInput = Run(c.arguments, text);
        EXPECT_TRUE(fromInput.out == expected) << "standard input output differs";
    }
    // The window's rules stay the default, byte for byte.
    EXPECT_TRUE(Run({"in.c"}).out == Converted(text, Expand(8)));
}

// The before/after examples that --help, the manual page and the README give for the rule sets,
// run through the binary.
TEST_F(ConvertCodebaseTest, TheRuleSetExamplesOfTheHelpHold) {
    // The search includes the wrap and the 30-space continuation indent, so rewrapping --help
    // breaks this check even if the wording stays.
    const std::string help = Run({"--help"}).out;
    EXPECT_NE(help.find("turns 'TAB + 4 spaces + x' into\n"
                        "                              'TAB TAB space x', and x moves"),
              std::string::npos);
    EXPECT_NE(help.find("turns 'TAB + 4 spaces + x' into 'TAB TAB x'"), std::string::npos);
    // The same input under both rule sets: the default leaves a space before x, and --leading-only
    // gives two tabs straight before x, as the help text says.
    EXPECT_EQ(Run({"--to-tabs", "-w", "4"}, "\t    x\n").out, "\t\t x\n");
    EXPECT_EQ(Run({"--leading-only", "--to-tabs", "-w", "4"}, "\t    x\n").out, "\t\tx\n");
    // The README's second row: the window expands every tab, the editor's rules only the first.
    EXPECT_EQ(Run({"--to-spaces", "-w", "4"}, " \tx=\t1\n").out, "    x=  1\n");
    EXPECT_EQ(Run({"--leading-only", "--to-spaces", "-w", "4"}, " \tx=\t1\n").out, "    x=\t1\n");
    // The README's matrix: each cell's example, and the text on which the rule sets part.
    const std::string wide = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters of two columns
    // The editor rules count the text as 4 columns, so the tab becomes four spaces to reach 8. The
    // default rules give two spaces, so they place the text at column 6.
    EXPECT_EQ(Run({"--to-spaces", "-w", "4"}, wide + "\tx\n").out, wide + "  x\n");
    EXPECT_EQ(Run({"--rules=editor", "--to-spaces", "-w", "4"}, wide + "\tx\n").out,
              wide + "    x\n");
    EXPECT_EQ(Run({"--rules=editor", "--to-tabs", "-w", "4"}, "\t    x\n").out, "\t\tx\n");
    // Under -a the number of spaces shows the columns given to the text before the tab at width 4:
    // three spaces mean it took one column, two spaces mean two.
    EXPECT_EQ(Run({"-a", "--to-spaces", "-w", "4"}, "e\xCC\x81\ty\n").out, "e\xCC\x81   y\n");
    EXPECT_EQ(Run({"-a", "--to-spaces", "-w", "4"}, "\xF0\x9F\x98\x80\tx\n").out,
              "\xF0\x9F\x98\x80  x\n");
    // The manual's --from-width example: six spaces become twelve.
    EXPECT_EQ(Run({"--leading-only", "--from-width", "2", "-w", "4", "--to-spaces"}, "      x").out,
              std::string(12, ' ') + "x");
}

// LF text with mixed indentation, blank lines, single spaces before a stop, tabs and runs of
// spaces inside lines: the cases where two tools could disagree.
std::string GeneratedLfText(unsigned seed) {
    // A seeded std::mt19937 gives the same sequence on every platform, so each seed always yields
    // the same text and a failing width can be reproduced.
    std::mt19937 random(seed);
    const char* body[] = {"x", "ab", " ", "  ", "\t", "=", ";", ""};
    std::string text;
    for (int line = 0; line < 6000; ++line) {
        // 0 to 40 leading blanks per line. Each is a tab with chance 1/4 (when random() % 4 is 0)
        // and otherwise a space.
        const int blanks = static_cast<int>(random() % 41);
        for (int i = 0; i < blanks; ++i)
            text += random() % 4 ? ' ' : '\t';
        // 0 to 4 pieces per line. The " ", "  " and "\t" pieces put single spaces, runs and tabs
        // inside lines and at their ends. The "" piece and a count of 0 give lines that are empty
        // or all blanks.
        const int pieces = static_cast<int>(random() % 5);
        for (int i = 0; i < pieces; ++i)
            text += body[random() % std::size(body)];
        text += '\n';
    }
    // A fixed tail adds cases that random lines may miss: a space before a tab, lines of blanks
    // alone, exactly eight spaces, and two spaces before text.
    return text + " \tx\n \n\t \n        \n  x\n";
}

// GNU expand -i and unexpand --first-only, where installed, convert leading blanks the way
// --leading-only does: byte for byte on LF text at every width 1..16.
TEST_F(ConvertCodebaseTest, LeadingOnlyEqualsGnuExpandAndUnexpandOnLfText) {
    // FindProgram returns an empty string when a program is not found. The --version check also
    // skips the test when expand is not the GNU coreutils one, since other implementations need
    // not agree byte for byte.
    const std::string expand = FindProgram("expand"), unexpand = FindProgram("unexpand");
    if (expand.empty() || unexpand.empty() ||
        RunProcess(expand, {"--version"}).out.find("GNU coreutils") == std::string::npos) {
        GTEST_SKIP() << "GNU expand and unexpand are not installed";
    }
    const std::string text = GeneratedLfText(4);
    WriteFile(folder_ / "gen.txt", text);
    const std::string file = folder_ / "gen.txt";
    // For each width both directions are compared: --to-spaces against expand -i and --to-tabs
    // against unexpand --first-only.
    for (int width = 1; width <= 16; ++width) {
        const std::string w = std::to_string(width);
        SCOPED_TRACE("width " + w);
        // GNU gets the absolute path and vyn-convert the relative "gen.txt". Both name the same
        // file because Run works inside folder_.
        const auto gnuExpand = RunProcess(expand, {"-i", "-t", w, file});
        const auto ours = Run({"--leading-only", "--to-spaces", "-t", w, "gen.txt"});
        // ASSERT stops the whole test if GNU itself fails, since later comparisons would mean
        // nothing.
        ASSERT_EQ(gnuExpand.exitCode, 0);
        EXPECT_TRUE(ours.out == gnuExpand.out) << "expand -i differs";
        const auto gnuUnexpand = RunProcess(unexpand, {"--first-only", "-t", w, file});
        const auto oursTabs = Run({"--leading-only", "--to-tabs", "-t", w, "gen.txt"});
        ASSERT_EQ(gnuUnexpand.exitCode, 0);
        EXPECT_TRUE(oursTabs.out == gnuUnexpand.out) << "unexpand --first-only differs";
    }
}

// Real text for comparing with GNU: the ASCII lines of the installed C headers (their tabs and
// runs of spaces as people wrote them), then generated lines with every blank case.
std::string RealAsciiText() {
    // Only regular files ending in .h directly in /usr/include; subfolders are not walked.
    std::vector<std::filesystem::path> headers;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/include")) {
        if (entry.is_regular_file() && entry.path().extension() == ".h")
            headers.push_back(entry.path());
    }
    // directory_iterator order is unspecified, so sorting keeps the gathered text the same from
    // run to run on one system.
    std::sort(headers.begin(), headers.end());
    std::string text;
    for (const auto& header : headers) {
        std::istringstream lines(ReadFile(header));
        // getline runs before the size test, so reading stops once the text reaches 1 << 19 =
        // 524288 bytes, possibly a little past it with the last line added. Later headers then add
        // nothing.
        for (std::string line; std::getline(lines, line) && text.size() < (1u << 19);) {
            // A line is kept only if every byte is below 0x80 and nonzero. An empty line passes
            // all_of vacuously, so blank lines stay.
            if (std::all_of(line.begin(), line.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80 && c; }))
                text += line + "\n";
        }
    }
    // Generated lines with seed 5 follow, so the blank cases are present even when /usr/include
    // holds little.
    return text + GeneratedLfText(5);
}

// On ASCII text --rules=editor gives the bytes of GNU expand -t and unexpand -a -t, and
// --leading-only those of expand -i and unexpand --first-only, at every width 1..32 and with
// GNU's lists of stops; the text goes in as written and with its tabs expanded.
TEST_F(ConvertCodebaseTest, EditorRulesEqualGnuExpandAndUnexpandOnRealText) {
    const std::string expand = FindProgram("expand"), unexpand = FindProgram("unexpand");
    if (expand.empty() || unexpand.empty() ||
        RunProcess(expand, {"--version"}).out.find("GNU coreutils") == std::string::npos) {
        GTEST_SKIP() << "GNU expand and unexpand are not installed";
    }
    WriteFile(folder_ / "real.txt", RealAsciiText());
    // spaced is the real text with every tab expanded at 8 by GNU, so the to-tabs kinds also meet
    // long runs of spaces that they can collapse.
    const std::string real = folder_ / "real.txt", spaced = folder_ / "spaced.txt";
    WriteFile(spaced, RunProcess(expand, {"-t", "8", real}).out);
    // 32 widths plus six lists in GNU's syntax: plain lists, "+N" and "/N" tails, and a list
    // separated by spaces instead of commas.
    std::vector<std::string> stops;
    for (int width = 1; width <= 32; ++width)
        stops.push_back(std::to_string(width));
    for (const char* list : {"4,8,12", "2,+4", "2,/4", "1,3,7,/5", "6 10 14", "3,+7"})
        stops.push_back(list);
    // Each kind pairs a GNU program and its flags with the vyn-convert arguments that should give
    // the same bytes. --all and --initial also exercise the alias spellings.
    const struct {
        const char* gnuProgram;
        std::vector<std::string> gnu, ours;
    } kinds[] = {
        {"expand", {}, {"--rules=editor", "--to-spaces"}},
        {"unexpand", {"-a"}, {"--all", "--to-tabs"}},
        {"expand", {"-i"}, {"--leading-only", "--to-spaces"}},
        {"unexpand", {"--first-only"}, {"--initial", "--to-tabs"}},
    };
    // 38 stop settings × 4 kinds × 2 files make 304 comparisons, each running two processes. The
    // same -t value is passed unchanged to both programs.
    for (const std::string& t : stops) {
        for (const auto& kind : kinds) {
            for (const std::string& file : {real, spaced}) {
                std::vector<std::string> gnu = kind.gnu, ours = kind.ours;
                gnu.insert(gnu.end(), {"-t", t, file});
                ours.insert(ours.end(), {"-t", t, file});
                SCOPED_TRACE(std::string(kind.gnuProgram) + " " + ::testing::PrintToString(gnu));
                // gnuProgram is a const char*, so it is compared through std::string rather than
                // by pointer to choose between the expand and unexpand paths.
                const auto want =
                    RunProcess(kind.gnuProgram == std::string("expand") ? expand : unexpand, gnu);
                ASSERT_EQ(want.exitCode, 0);
                const auto got = Run(ours);
                // ASSERT ends the test at the first failing run, printing vyn-convert's error
                // stream instead of hundreds of follow-on mismatches.
                ASSERT_EQ(got.exitCode, 0) << got.err;
                EXPECT_TRUE(got.out == want.out) << "differs from GNU";
            }
        }
    }
}

// One fixture with every kind of finding, one line each, and a clean line between.
const std::string kEveryKind =
    "\tindented\n"  // 1: indent, column 1
    "a\tb\n"        // 2: tabs, column 2
    "a  b\n"        // 3: spaces (stripped), column 3
    "clean\n"       // 4: nothing
    "trail \t\n"    // 5: trailing, column 6
    "crlf\r\n"      // 6: eol, column 5
    "last";         // 7: final-newline, column 5
// Under these options each line of kEveryKind gives exactly the finding its comment names: width 4
// to spaces, with excess spaces stripped, trailing blanks trimmed, LF line ends and a final line
// end added.
const std::vector<std::string> kEveryKindOptions = {
    "-w", "4", "--strip-excess", "--trim-trailing", "--eol=lf", "--final-newline=add"};

// The SARIF log's opening: the tool, one rule for each kind of finding, and the results' start.
std::string SarifOpening(const std::string& version) {
    // The version is spliced in from --version. The rules' order fixes each result's ruleIndex:
    // indent 0, spaces 1, tabs 2, trailing 3, eol 4, final-newline 5. The line breaks inside the
    // literal are part of the expected bytes.
    return R"({"version":"2.1.0","$schema":"https://json.schemastore.org/sarif-2.1.0.json","runs":[{"tool":{"driver":{"name":"vyn-convert","version":")" +
           version + R"(","rules":[
{"id":"indent","shortDescription":{"text":"Indentation that the conversion rewrites"}},
{"id":"spaces","shortDescription":{"text":"A run of spaces inside a line that the conversion rewrites"}},
{"id":"tabs","shortDescription":{"text":"A tab inside a line that the conversion expands"}},
{"id":"trailing","shortDescription":{"text":"Spaces or tabs before the line end"}},
{"id":"eol","shortDescription":{"text":"A line end of the form the conversion replaces"}},
{"id":"final-newline","shortDescription":{"text":"No line end at the end of the file"}},
{"id":"blank-at-eof","shortDescription":{"text":"A blank line at the end of the file"}},
{"id":"charset","shortDescription":{"text":"A byte order mark against the charset, or bytes that are not UTF-8"}},
{"id":"max-line-length","shortDescription":{"text":"A line longer than the project allows"}}]}},"columnKind":"utf16CodeUnits","results":[)";
}

const char kCheckstyleOpening[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n";

TEST_F(ConvertCodebaseTest, CheckRowsInEveryFormat) {
    // The version is the last word of the --version line. The substring starts after the last
    // space, and its length, size minus that index minus 2, stops before the final '\n'.
    const std::string versionLine = Run({"--version"}).out;
    const std::string version = versionLine.substr(versionLine.rfind(' ') + 1,
                                                   versionLine.size() - versionLine.rfind(' ') - 2);
    // The space in the name makes the summary quote it as 'all kinds.c' and makes SARIF write the
    // uri as all%20kinds.c.
    WriteFile(folder_ / "all kinds.c", kEveryKind);
    WriteFile(folder_ / "clean.c", "clean\n");
    const std::string summary =
        "vyn-convert: 1 of 2 files would change (6 lines); to change it: vyn-convert -w4 "
        "--strip-excess --trim-trailing --eol=lf --final-newline=add -i 'all kinds.c'\n";
    // Without --format only the names of files that would change are printed. With -z each name
    // ends in a NUL instead of '\n', so the expected string is given its length, 11 characters
    // plus the NUL.
    const struct {
        std::vector<std::string> format;
        std::string out;
    } cases[] = {
        {{}, "all kinds.c\n"},
        {{"--format=names", "-z"}, std::string("all kinds.c\0", 12)},
        {{"--format=gcc"},
         "all kinds.c:1:1: warning: tab in indentation [indent]\n"
         "all kinds.c:2:2: warning: tab to expand into spaces [tabs]\n"
         "all kinds.c:3:3: warning: spaces to strip [spaces]\n"
         "all kinds.c:5:6: warning: trailing whitespace [trailing]\n"
         "all kinds.c:6:5: warning: CR LF line end [eol]\n"
         "all kinds.c:7:5: warning: no line end at the end of the file [final-newline]\n"},
        {{"--format", "github"},
         "::warning file=all kinds.c,line=1,col=1::tab in indentation\n"
         "::warning file=all kinds.c,line=2,col=2::tab to expand into spaces\n"
         "::warning file=all kinds.c,line=3,col=3::spaces to strip\n"
         "::warning file=all kinds.c,line=5,col=6::trailing whitespace\n"
         "::warning file=all kinds.c,line=6,col=5::CR LF line end\n"
         "::warning file=all kinds.c,line=7,col=5::no line end at the end of the file\n"},
        {{"--format=json"},
         "{\"path\":\"all kinds.c\",\"line\":1,\"column\":1,\"kind\":\"indent\"}\n"
         "{\"path\":\"all kinds.c\",\"line\":2,\"column\":2,\"kind\":\"tabs\"}\n"
         "{\"path\":\"all kinds.c\",\"line\":3,\"column\":3,\"kind\":\"spaces\"}\n"
         "{\"path\":\"all kinds.c\",\"line\":5,\"column\":6,\"kind\":\"trailing\"}\n"
         "{\"path\":\"all kinds.c\",\"line\":6,\"column\":5,\"kind\":\"eol\"}\n"
         "{\"path\":\"all kinds.c\",\"line\":7,\"column\":5,\"kind\":\"final-newline\"}\n"},
        // One document for the run; each result's fix replaces its whole line, line end included.
        {{"--format=sarif"}, SarifOpening(version) + R"(
{"ruleId":"indent","ruleIndex":0,"level":"warning","message":{"text":"tab in indentation"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"all%20kinds.c"},"region":{"startLine":1,"startColumn":1}}}],"fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"all%20kinds.c"},"replacements":[{"deletedRegion":{"startLine":1,"startColumn":1,"endLine":2,"endColumn":1},"insertedContent":{"text":"    indented\u000a"}}]}]}]},
{"ruleId":"tabs","ruleIndex":2,"level":"warning","message":{"text":"tab to expand into spaces"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"all%20kinds.c"},"region":{"startLine":2,"startColumn":2}}}],"fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"all%20kinds.c"},"replacements":[{"deletedRegion":{"startLine":2,"startColumn":1,"endLine":3,"endColumn":1},"insertedContent":{"text":"a   b\u000a"}}]}]}]},
{"ruleId":"spaces","ruleIndex":1,"level":"warning","message":{"text":"spaces to strip"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"all%20kinds.c"},"region":{"startLine":3,"startColumn":3}}}],"fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"all%20kinds.c"},"replacements":[{"deletedRegion":{"startLine":3,"startColumn":1,"endLine":4,"endColumn":1},"insertedContent":{"text":"a b\u000a"}}]}]}]},
{"ruleId":"trailing","ruleIndex":3,"level":"warning","message":{"text":"trailing whitespace"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"all%20kinds.c"},"region":{"startLine":5,"startColumn":6}}}],"fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"all%20kinds.c"},"replacements":[{"deletedRegion":{"startLine":5,"startColumn":1,"endLine":6,"endColumn":1},"insertedContent":{"text":"trail\u000a"}}]}]}]},
{"ruleId":"eol","ruleIndex":4,"level":"warning","message":{"text":"CR LF line end"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"all%20kinds.c"},"region":{"startLine":6,"startColumn":5}}}],"fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"all%20kinds.c"},"replacements":[{"deletedRegion":{"startLine":6,"startColumn":1,"endLine":7,"endColumn":1},"insertedContent":{"text":"crlf\u000a"}}]}]}]},
{"ruleId":"final-newline","ruleIndex":5,"level":"warning","message":{"text":"no line end at the end of the file"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"all%20kinds.c"},"region":{"startLine":7,"startColumn":5}}}],"fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"all%20kinds.c"},"replacements":[{"deletedRegion":{"startLine":7,"startColumn":1,"endLine":7,"endColumn":5},"insertedContent":{"text":"last\u000a"}}]}]}]}
]}]}
)"},
        {{"--format=checkstyle"}, std::string(kCheckstyleOpening) + R"(<file name="all kinds.c">
<error line="1" column="1" severity="warning" message="tab in indentation" source="vyn-convert.indent"/>
<error line="2" column="2" severity="warning" message="tab to expand into spaces" source="vyn-convert.tabs"/>
<error line="3" column="3" severity="warning" message="spaces to strip" source="vyn-convert.spaces"/>
<error line="5" column="6" severity="warning" message="trailing whitespace" source="vyn-convert.trailing"/>
<error line="6" column="5" severity="warning" message="CR LF line end" source="vyn-convert.eol"/>
<error line="7" column="5" severity="warning" message="no line end at the end of the file" source="vyn-convert.final-newline"/>
</file>
</checkstyle>
)"},
        {{"--format", "codeclimate"},
         R"([
{"type":"issue","check_name":"indent","description":"tab in indentation","categories":["Style"],"severity":"minor","fingerprint":"a134e5f280e6a563","location":{"path":"all kinds.c","lines":{"begin":1}}},
{"type":"issue","check_name":"tabs","description":"tab to expand into spaces","categories":["Style"],"severity":"minor","fingerprint":"cd8ad42d3f9acaac","location":{"path":"all kinds.c","lines":{"begin":2}}},
{"type":"issue","check_name":"spaces","description":"spaces to strip","categories":["Style"],"severity":"minor","fingerprint":"fd1edff71ac60ca7","location":{"path":"all kinds.c","lines":{"begin":3}}},
{"type":"issue","check_name":"trailing","description":"trailing whitespace","categories":["Style"],"severity":"minor","fingerprint":"f07bc6ba98673000","location":{"path":"all kinds.c","lines":{"begin":5}}},
{"type":"issue","check_name":"eol","description":"CR LF line end","categories":["Style"],"severity":"minor","fingerprint":"37be93c57332f596","location":{"path":"all kinds.c","lines":{"begin":6}}},
{"type":"issue","check_name":"final-newline","description":"no line end at the end of the file","categories":["Style"],"severity":"minor","fingerprint":"378170cb971a2a5c","location":{"path":"all kinds.c","lines":{"begin":7}}}
]
)"},
    };
    // The argument order is --check, the format, the shared options, then clean.c before all
    // kinds.c. clean.c never appears in any output.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.format));
        std::vector<std::string> arguments = {"--check"};
        arguments.insert(arguments.end(), c.format.begin(), c.format.end());
        arguments.insert(arguments.end(), kEveryKindOptions.begin(), kEveryKindOptions.end());
        arguments.insert(arguments.end(), {"clean.c", "all kinds.c"});
        const auto result = Run(arguments);
        // Exit status 1 means some file would change. It stays 1 under -q, which silences both the
        // rows and the summary.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, summary);
        arguments.push_back("-q");
        const auto quiet = Run(arguments);
        EXPECT_EQ(quiet.exitCode, 1);
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err, "");
    }
    // --check in any format must leave the checked file's bytes untouched.
    EXPECT_EQ(ReadFile(folder_ / "all kinds.c"), kEveryKind);
}

// The document formats read by real parsers. Each script reads the document strictly from
// standard input, checks its shape, and prints one line for each entry, so that the test compares
// what a reader makes of it.

// SARIF: valid against the SARIF 2.1.0 schema (argv[1]) with Debian's jsonschema; by hand, the
// rule ids and indexes, the locations, and the fixes, each replacing exactly its whole line: all
// the fixes of a file applied to it (argv[2]) give what -i writes (argv[3]).
const char kReadSarif[] = R"(
import json, os, re, sys, urllib.parse
import jsonschema
doc = json.loads(sys.stdin.buffer.read().decode('utf-8'))
schema = json.load(open(sys.argv[1], encoding='utf-8'))
jsonschema.validators.validator_for(schema)(schema).validate(doc)
original, converted = os.fsencode(sys.argv[2]), os.fsencode(sys.argv[3])
assert doc['version'] == '2.1.0', doc['version']
assert doc['$schema'] == 'https://json.schemastore.org/sarif-2.1.0.json'
(run,) = doc['runs']
driver = run['tool']['driver']
assert driver['name'] == 'vyn-convert' and driver['version'], driver
ids = [rule['id'] for rule in driver['rules']]
assert len(set(ids)) == len(ids) and all(r['shortDescription']['text'] for r in driver['rules'])
def lines_of(data):
    return re.findall(rb'[^\r\n]*(?:\r\n|\r|\n)|[^\r\n]+$', data)
def units(line):
    return len(line.decode('utf-8').encode('utf-16-le')) // 2
out, patched = [], {}
for result in run['results']:
    rule = result['ruleId']
    assert ids[result['ruleIndex']] == rule and result['level'] == 'warning', result
    assert result['message']['text'], result
    (location,) = result['locations']
    uri = location['physicalLocation']['artifactLocation']['uri']
    assert re.fullmatch(r'[A-Za-z0-9._~/%-]+', uri), uri
    path = urllib.parse.unquote_to_bytes(uri)
    region = location['physicalLocation']['region']
    line = region['startLine']
    fixes = result.get('fixes', [])
    if fixes:
        (fix,) = fixes
        (change,) = fix['artifactChanges']
        assert change['artifactLocation']['uri'] == uri
        (replacement,) = change['replacements']
        deleted = replacement['deletedRegion']
        lines = patched.setdefault(path, lines_of(open(os.path.join(original, path), 'rb').read()))
        old = lines[line - 1]
        end = (line + 1, 1) if old.endswith((b'\n', b'\r')) else (line, units(old) + 1)
        assert (deleted['startLine'], deleted['startColumn']) == (line, 1), deleted
        assert (deleted['endLine'], deleted['endColumn']) == end, deleted
        lines[line - 1] = replacement['insertedContent']['text'].encode('utf-8')
    out.append(b'%s:%d:%d:%s:%s' % (path, line, region['startColumn'], rule.encode(),
                                    b'fix' if fixes else b'no fix'))
for path, lines in sorted(patched.items()):
    same = b''.join(lines) == open(os.path.join(converted, path), 'rb').read()
    out.append(path + (b': fixed as -i writes' if same else b': the fixes differ from -i'))
sys.stdout.buffer.write(b''.join(line + b'\n' for line in out))
)";

// Checkstyle: well-formed XML, a <file> element for each file with findings holding its <error>
// elements.
const char kReadCheckstyle[] = R"(
import sys, xml.etree.ElementTree as ET
data = sys.stdin.buffer.read()
assert data.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n<checkstyle version="4.3">\n')
root = ET.fromstring(data)
assert root.tag == 'checkstyle' and root.attrib == {'version': '4.3'}, root.attrib
out = []
for element in root:
    assert element.tag == 'file' and list(element.attrib) == ['name'], element.attrib
    assert len(element) > 0
    for error in element:
        a = error.attrib
        assert error.tag == 'error' and a['severity'] == 'warning', a
        assert set(a) == {'line', 'column', 'severity', 'message', 'source'}, a
        out.append('%s:%s:%s:%s:%s' % (element.attrib['name'], a['line'], a['column'], a['source'],
                                       a['message']))
sys.stdout.buffer.write(''.join(line + '\n' for line in out).encode('utf-8'))
)";

// Code Quality: a JSON array of findings, each with every field a reader takes and a fingerprint of
// its own.
const char kReadCodeClimate[] = R"(
import json, re, sys
entries = json.loads(sys.stdin.buffer.read().decode('utf-8'))
assert isinstance(entries, list)
fingerprints, out = set(), []
for entry in entries:
    assert set(entry) == {'type', 'check_name', 'description', 'categories', 'severity',
                          'fingerprint', 'location'}, entry
    assert entry['type'] == 'issue' and entry['description'], entry
    assert entry['categories'] == ['Style'] and entry['severity'] == 'minor', entry
    assert re.fullmatch('[0-9a-f]{16}', entry['fingerprint']), entry
    assert entry['fingerprint'] not in fingerprints, entry
    fingerprints.add(entry['fingerprint'])
    location = entry['location']
    assert set(location) == {'path', 'lines'} and set(location['lines']) == {'begin'}, location
    out.append('%s:%d:%s' % (location['path'], location['lines']['begin'], entry['check_name']))
sys.stdout.buffer.write(''.join(line + '\n' for line in out).encode('utf-8'))
)";

// Debian's python3, which has python3-jsonschema (scripts/install-deps.sh), else the one on PATH.
std::string Python() {
    // /usr/bin/python3 is preferred when executable, and otherwise python3 on PATH. When neither
    // exists, EXPECT_FALSE records a failure and the empty string is still returned.
    if (::access("/usr/bin/python3", X_OK) == 0)
        return "/usr/bin/python3";
    const std::string python = FindProgram("python3");
    EXPECT_FALSE(python.empty()) << "python3 is not installed (scripts/install-deps.sh)";
    return python;
}

// Adjacent string literals join the build-time source folder with the schema's path; the SARIF
// reader validates against this file.
const std::string kSarifSchema = VYN_SOURCE_DIR "/third_party/sarif-schema/sarif-2.1.0.json";

// A name with a space, quotes and letters outside ASCII; a name and a line that are not UTF-8;
// one file that cannot be read among them. Each reader gets back every name and line; SARIF
// counts columns in UTF-16 code units (byte 3 of "é\tx" is column 2, byte 5 of an emoji then a
// tab column 3), and the line that is not UTF-8 gets no fix.
TEST_F(ConvertCodebaseTest, DocumentsAreReadByRealParsers) {
    // Without the schema the SARIF reader cannot run, so the test stops here with a hint.
    ASSERT_EQ(::access(kSarifSchema.c_str(), R_OK), 0)
        << kSarifSchema << " is missing (scripts/install-deps.sh)";
    // quoted has a space, both quote characters and bytes above 0x7F in its name. bad carries a
    // byte that is not valid UTF-8, which tests how each document spells a name that cannot be
    // written as UTF-8.
    const std::string quoted = "d'\xC3\xA9t\xC3\xA9 \"x\".c", bad = "bad\xFF.c";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"clean.c", "clean\n"},
        {"all kinds.c", kEveryKind},
        {quoted, "\tindented\n\xC3\xA9\tx\n\xF0\x9F\x98\x80\tx\n"},
        {bad, "caf\xE9\tx\n"},
    };
    // A second copy of every file, converted with -i. The SARIF reader applies each replacement to
    // the originals in folder_ and compares the result with this copy.
    TempFolder converted;
    std::vector<std::string> names;
    for (const auto& [name, text] : files) {
        WriteFile(folder_ / name, text);
        WriteFile(converted / name, text);
        names.push_back(name);
    }
    std::vector<std::string> inPlace = kEveryKindOptions;
    inPlace.push_back("-i");
    inPlace.insert(inPlace.end(), names.begin(), names.end());
    ProcessSetup there;
    there.workingFolder = converted.path();
    // -i must succeed on all four files. nosuch.c is added only afterwards, so it affects the
    // --check runs and not this one.
    ASSERT_EQ(RunProcess(kProgram, inPlace, there).exitCode, 0);
    names.push_back("nosuch.c");

    const struct {
        std::string format;
        std::vector<std::string> reader;
        std::string read;
    } cases[] = {
        {"sarif",
         {"-c", kReadSarif, kSarifSchema, folder_.path(), converted.path()},
         "all kinds.c:1:1:indent:fix\n"
         "all kinds.c:2:2:tabs:fix\n"
         "all kinds.c:3:3:spaces:fix\n"
         "all kinds.c:5:6:trailing:fix\n"
         "all kinds.c:6:5:eol:fix\n"
         "all kinds.c:7:5:final-newline:fix\n" +
             quoted + ":1:1:indent:fix\n" + quoted + ":2:2:tabs:fix\n" + quoted +
             ":3:3:tabs:fix\n" + bad +
             ":1:5:tabs:no fix\n"
             "all kinds.c: fixed as -i writes\n" +
             quoted + ": fixed as -i writes\n"},
        {"checkstyle",
         {"-c", kReadCheckstyle},
         "all kinds.c:1:1:vyn-convert.indent:tab in indentation\n"
         "all kinds.c:2:2:vyn-convert.tabs:tab to expand into spaces\n"
         "all kinds.c:3:3:vyn-convert.spaces:spaces to strip\n"
         "all kinds.c:5:6:vyn-convert.trailing:trailing whitespace\n"
         "all kinds.c:6:5:vyn-convert.eol:CR LF line end\n"
         "all kinds.c:7:5:vyn-convert.final-newline:no line end at the end of the file\n" +
             quoted + ":1:1:vyn-convert.indent:tab in indentation\n" + quoted +
             ":2:3:vyn-convert.tabs:tab to expand into spaces\n" + quoted +
             ":3:5:vyn-convert.tabs:tab to expand into spaces\n"
             "'bad'$'\\377''.c':1:5:vyn-convert.tabs:tab to expand into spaces\n"},
        {"codeclimate",
         {"-c", kReadCodeClimate},
         "all kinds.c:1:indent\nall kinds.c:2:tabs\nall kinds.c:3:spaces\n"
         "all kinds.c:5:trailing\nall kinds.c:6:eol\nall kinds.c:7:final-newline\n" +
             quoted + ":1:indent\n" + quoted + ":2:tabs\n" + quoted +
             ":3:tabs\n"
             "bad\xEF\xBF\xBD.c:1:tabs\n"},
    };
    // The same check for each format; only the document and its reader differ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<std::string> arguments = {"--check", "--format=" + c.format};
        arguments.insert(arguments.end(), kEveryKindOptions.begin(), kEveryKindOptions.end());
        arguments.insert(arguments.end(), names.begin(), names.end());
        const auto result = Run(arguments);
        // The file that could not be read fails the run; the document is whole all the same.
        EXPECT_EQ(result.exitCode, 2);
        // The unreadable file is named on the error stream and sets exit status 2, yet the reader
        // below must still parse the document and find every other file's rows.
        EXPECT_NE(result.err.find("nosuch.c: No such file or directory"), std::string::npos);
        ProcessSetup reading;
        reading.input = result.out;
        // The document goes to the reader's standard input. The reader's arguments are "-c", the
        // script, and for SARIF the schema path and the two folders.
        const auto read = RunProcess(Python(), c.reader, reading);
        EXPECT_EQ(read.exitCode, 0) << read.err << result.out;
        EXPECT_EQ(read.out, c.read) << result.out;
    }
}

// One project with a finding for each .editorconfig property and a comment of each kind that
// keeps lines: the comments' lines are exempt from every rule, a disable-file file from all.
// max_line_length and bytes that are not UTF-8 are found but never fixed: after -i they are all
// a check still finds, and it still fails. Each document is read by its real parser; SARIF offers
// no fix for them, and its other fixes give what -i writes.
const char kEveryPropertyConfig[] =
    "root = true\n[*]\nindent_style = space\nindent_size = 4\ntrim_trailing_whitespace = true\n"
    "end_of_line = lf\ninsert_final_newline = true\ncharset = utf-8\nmax_line_length = 44\n"
    "[*.bom]\ncharset = utf-8-bom\n";
const char kEveryProperty[] =
    "\xEF\xBB\xBFint a;\n"                                   // 1: charset (a mark to remove)
    "\tint b;\n"                                             // 2: indent
    "int c; \n"                                              // 3: trailing
    "int d;\r\n"                                             // 4: eol
    "int e = 1; /* this comment runs past the limit */\n"    // 5: max-line-length, not fixed
    "char *f = \"\xFF\";\n"                                  // 6: charset, not fixed
    "\tint g; // vyn-convert: disable-line\n"                // 7: kept
    "// editorconfig-checker-disable-next-line\n"            // 8
    "\tint h; /* a line that is longer than the limit */\n"  // 9: kept
    "/* vyn-convert: disable */\n"                           // 10
    "\tint i; \n"                                            // 11: kept
    "/* vyn-convert: enable */\n"                            // 12
    "int j;";                                                // 13: final-newline

TEST_F(ConvertCodebaseTest, EveryEditorConfigPropertyAndExceptionInEveryFormat) {
    // .editorconfig sits in the folder so that --editorconfig finds it, but it is not among the
    // names checked.
    const std::vector<std::pair<std::string, std::string>> files = {
        {".editorconfig", kEveryPropertyConfig},
        {"every.c", kEveryProperty},
        {"mark.bom", "no mark\n"},  // charset: a mark to add
        {"off.c",
         "// vyn-convert: disable-file\n\tx = 1; /* a line far longer than the limit */\n"},
    };
    // The converted copy receives -i below, and the SARIF reader compares its patched originals
    // with it.
    TempFolder converted;
    for (const auto& [name, text] : files) {
        WriteFile(folder_ / name, text);
        WriteFile(converted / name, text);
    }
    // off.c carries disable-file, so none of its lines may produce a row in any run.
    const std::vector<std::string> names = {"every.c", "mark.bom", "off.c"};
    // Every document run uses the same arguments and differs only in the format.
    const auto check = [&](const std::string& format) {
        std::vector<std::string> arguments = {"--check", "--editorconfig", "--format=" + format};
        arguments.insert(arguments.end(), names.begin(), names.end());
        return Run(arguments);
    };

    const auto gcc = check("gcc");
    EXPECT_EQ(gcc.exitCode, 1);
    EXPECT_EQ(gcc.out,
              "every.c:1:1: warning: byte order mark (charset = utf-8, .editorconfig:8) [charset]\n"
              "every.c:2:1: warning: tab in indentation (indent_style = space, .editorconfig:3) "
              "[indent]\n"
              "every.c:3:7: warning: trailing whitespace (trim_trailing_whitespace = true, "
              ".editorconfig:5) [trailing]\n"
              "every.c:4:7: warning: CR LF line end (end_of_line = lf, .editorconfig:6) [eol]\n"
              "every.c:5:45: warning: line is 49 columns long, past the limit of 44 "
              "(max_line_length = 44, .editorconfig:9) [max-line-length]\n"
              "every.c:6:12: warning: bytes that are not UTF-8 (charset = utf-8, .editorconfig:8) "
              "[charset]\n"
              "every.c:13:7: warning: no line end at the end of the file (insert_final_newline = "
              "true, .editorconfig:7) [final-newline]\n"
              "mark.bom:1:1: warning: no byte order mark (charset = utf-8-bom, .editorconfig:11) "
              "[charset]\n");
    EXPECT_EQ(gcc.err,
              "vyn-convert: 2 of 3 files would change (6 lines); to change them: vyn-convert "
              "--editorconfig -i every.c mark.bom\n"
              "vyn-convert: 2 lines in 1 file break max_line_length or charset, which "
              "vyn-convert does not fix\n");
    // --print-config states that the byte order mark is removed and that the line-length and UTF-8
    // rules are only looked for.
    EXPECT_NE(Run({"--print-config", "every.c"})
                  .out.find("vyn-convert: the byte order mark taken away\n"
                            "vyn-convert: --check and --diff look for lines of at most 44 "
                            "columns and UTF-8 text (not fixed)\n"),
              std::string::npos);
    // With -q neither stream gets anything, but the status is still 1. off.c contributes nothing
    // to it.
    const auto quiet = Run({"--check", "-q", "--editorconfig", "off.c", "every.c"});
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out + quiet.err, "");

    ProcessSetup there;
    there.workingFolder = converted.path();
    std::vector<std::string> inPlace = {"-i", "--editorconfig"};
    inPlace.insert(inPlace.end(), names.begin(), names.end());
    ASSERT_EQ(RunProcess(kProgram, inPlace, there).exitCode, 0);
    EXPECT_EQ(ReadFile(converted / "every.c"),
              "int a;\n    int b;\nint c;\nint d;\n"
              "int e = 1; /* this comment runs past the limit */\n"
              "char *f = \"\xFF\";\n"
              "\tint g; // vyn-convert: disable-line\n"
              "// editorconfig-checker-disable-next-line\n"
              "\tint h; /* a line that is longer than the limit */\n"
              "/* vyn-convert: disable */\n\tint i; \n/* vyn-convert: enable */\nint j;\n");
    // Under charset = utf-8-bom the file gains the mark at its start.
    EXPECT_EQ(ReadFile(converted / "mark.bom"), "\xEF\xBB\xBFno mark\n");
    // disable-file leaves even the tab indent and the overlong line of off.c unchanged.
    EXPECT_EQ(ReadFile(converted / "off.c"), files[3].second);
    std::vector<std::string> again = {"--check", "--editorconfig"};
    again.insert(again.end(), names.begin(), names.end());
    const auto fixed = RunProcess(kProgram, again, there);
    EXPECT_EQ(fixed.exitCode, 1);
    EXPECT_EQ(fixed.out, "every.c\n");
    EXPECT_EQ(fixed.err,
              "vyn-convert: 2 lines in 1 file break max_line_length or charset, which "
              "vyn-convert does not fix\n");

    // The SARIF reader reports "no fix" for the line-length row and for the row about bytes that
    // are not UTF-8. Applying the remaining replacements to every.c and mark.bom must give the
    // bytes that -i wrote.
    const struct {
        std::string format;
        std::vector<std::string> reader;
        std::string read;
    } documents[] = {
        {"sarif",
         {"-c", kReadSarif, kSarifSchema, folder_.path(), converted.path()},
         "every.c:1:1:charset:fix\nevery.c:2:1:indent:fix\nevery.c:3:7:trailing:fix\n"
         "every.c:4:7:eol:fix\nevery.c:5:45:max-line-length:no fix\nevery.c:6:12:charset:no fix\n"
         "every.c:13:7:final-newline:fix\nmark.bom:1:1:charset:fix\n"
         "every.c: fixed as -i writes\nmark.bom: fixed as -i writes\n"},
        {"checkstyle",
         {"-c", kReadCheckstyle},
         "every.c:1:1:vyn-convert.charset:byte order mark (charset = utf-8, .editorconfig:8)\n"
         "every.c:2:1:vyn-convert.indent:tab in indentation (indent_style = space, "
         ".editorconfig:3)\n"
         "every.c:3:7:vyn-convert.trailing:trailing whitespace (trim_trailing_whitespace = "
         "true, .editorconfig:5)\n"
         "every.c:4:7:vyn-convert.eol:CR LF line end (end_of_line = lf, .editorconfig:6)\n"
         "every.c:5:45:vyn-convert.max-line-length:line is 49 columns long, past the limit of "
         "44 (max_line_length = 44, .editorconfig:9)\n"
         "every.c:6:12:vyn-convert.charset:bytes that are not UTF-8 (charset = utf-8, "
         ".editorconfig:8)\n"
         "every.c:13:7:vyn-convert.final-newline:no line end at the end of the file "
         "(insert_final_newline = true, .editorconfig:7)\n"
         "mark.bom:1:1:vyn-convert.charset:no byte order mark (charset = utf-8-bom, "
         ".editorconfig:11)\n"},
        {"codeclimate",
         {"-c", kReadCodeClimate},
         "every.c:1:charset\nevery.c:2:indent\nevery.c:3:trailing\nevery.c:4:eol\n"
         "every.c:5:max-line-length\nevery.c:6:charset\nevery.c:13:final-newline\n"
         "mark.bom:1:charset\n"},
    };
    // Each document is produced from the untouched files in folder_ and then parsed by its reader.
    for (const auto& document : documents) {
        SCOPED_TRACE(document.format);
        const auto result = check(document.format);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        ProcessSetup reading;
        reading.input = result.out;
        const auto read = RunProcess(Python(), document.reader, reading);
        EXPECT_EQ(read.exitCode, 0) << read.err << result.out;
        EXPECT_EQ(read.out, document.read) << result.out;
    }
}

// With nothing to report the document is still whole: no file would change, a folder holds no
// file at all, or standard input fails on a zero byte after its first row went out (checkstyle
// closes its <file> element).
TEST_F(ConvertCodebaseTest, DocumentsEndWhateverTheRunFinds) {
    // Same version parsing as in CheckRowsInEveryFormat: the last word of the line, without its
    // '\n'.
    const std::string versionLine = Run({"--version"}).out;
    const std::string version = versionLine.substr(versionLine.rfind(' ') + 1,
                                                   versionLine.size() - versionLine.rfind(' ') - 2);
    WriteFile(folder_ / "clean.c", "clean\n");
    // An empty folder given as an operand checks no file at all and must still give a complete,
    // empty document.
    ASSERT_EQ(::mkdir((folder_ / "empty").c_str(), 0755), 0);
    // "\tx\n" is 3 bytes, and 3000 lines of 1001 bytes add 3003000, so the NUL sits at offset
    // 3003003, the offset the error message must name. The first line's indent row is written
    // before the NUL is reached.
    std::string zeroLate = "\tx\n";
    for (int i = 0; i < 3000; ++i)
        zeroLate += std::string(1000, 'a') + "\n";
    zeroLate += '\0';
    const struct {
        std::string format, empty, failed;
    } cases[] = {
        {"sarif", SarifOpening(version) + "\n]}]}\n",
         SarifOpening(version) +
             R"(
{"ruleId":"indent","ruleIndex":0,"level":"warning","message":{"text":"tab in indentation"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"-"},"region":{"startLine":1,"startColumn":1}}}],"fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"-"},"replacements":[{"deletedRegion":{"startLine":1,"startColumn":1,"endLine":2,"endColumn":1},"insertedContent":{"text":"        x\u000a"}}]}]}]}
]}]}
)"},
        {"checkstyle", std::string(kCheckstyleOpening) + "</checkstyle>\n",
         std::string(kCheckstyleOpening) + R"(<file name="-">
<error line="1" column="1" severity="warning" message="tab in indentation" source="vyn-convert.indent"/>
</file>
</checkstyle>
)"},
        {"codeclimate", "[\n]\n", R"([
{"type":"issue","check_name":"indent","description":"tab in indentation","categories":["Style"],"severity":"minor","fingerprint":"9144af8b57443cb2","location":{"path":"-","lines":{"begin":1}}}
]
)"},
    };
    // A clean file and an empty folder both exit 0 with the same empty document. The failed input
    // exits 2, with its one row written and the document closed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string format = "--format=" + c.format;
        const auto clean = Run({"--check", format, "clean.c"});
        EXPECT_EQ(clean.exitCode, 0);
        EXPECT_EQ(clean.out, c.empty);
        EXPECT_EQ(clean.err, "");
        const auto none = Run({"--check", format, "empty"});
        EXPECT_EQ(none.exitCode, 0);
        EXPECT_EQ(none.out, c.empty);
        const auto failed = Run({"--check", format, "-"}, zeroLate);
        EXPECT_EQ(failed.exitCode, 2);
        EXPECT_EQ(failed.out, c.failed);
        EXPECT_EQ(failed.err,
                  "vyn-convert: -: holds a zero byte at offset 3003003; not converted\n");
    }
}

// Files converted at once finish in any order: every file's entries still come once, in the
// files' order, with one separator between each two, whichever file has the first.
TEST_F(ConvertCodebaseTest, DocumentsHoldEveryFileOfABusyRun) {
    // The SARIF reader needs the schema, as in DocumentsAreReadByRealParsers.
    ASSERT_EQ(::access(kSarifSchema.c_str(), R_OK), 0)
        << kSarifSchema << " is missing (scripts/install-deps.sh)";
    TempFolder converted;
    ASSERT_EQ(::mkdir((folder_ / "many").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((converted / "many").c_str(), 0755), 0);
    std::string sarif, fixed, checkstyle, codeclimate;
    // 60 files, f00.c to f59.c, in one folder. The longest name, "many/f59.c", is 10 characters
    // and fits the 16-byte buffer with its NUL.
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "many/f%02d.c", i);
        // Every third file is clean; some are longer than one read, so that their rows go out
        // in pieces while the files before them are still being converted.
        std::string text = i % 3 == 0 ? "x\n" : "\tx\n";
        text += std::string(i % 4 == 1 ? 300000 : 10, 'y') + "\n";
        if (i % 3 != 0 && i % 2 == 1)
            text += "z \n";
        WriteFile(folder_ / name, text);
        WriteFile(converted / name, text);
        // Files with i % 3 == 0 have nothing to change, so they add no expected row.
        if (i % 3 == 0)
            continue;
        // Expected rows are built in name order, the order the documents must keep under -j4.
        sarif += std::string(name) + ":1:1:indent:fix\n";
        checkstyle += std::string(name) + ":1:1:vyn-convert.indent:tab in indentation\n";
        codeclimate += std::string(name) + ":1:indent\n";
        if (i % 2 == 1) {
            sarif += std::string(name) + ":3:2:trailing:fix\n";
            checkstyle += std::string(name) + ":3:2:vyn-convert.trailing:trailing whitespace\n";
            codeclimate += std::string(name) + ":3:trailing\n";
        }
        fixed += std::string(name) + ": fixed as -i writes\n";
    }
    ProcessSetup there;
    there.workingFolder = converted.path();
    // The converted copy gets the same options with -i, so the SARIF reader can compare every
    // patched file with it.
    ASSERT_EQ(RunProcess(kProgram, {"--trim-trailing", "-i", "many"}, there).exitCode, 0);
    const struct {
        std::string format;
        std::vector<std::string> reader;
        std::string read;
    } cases[] = {
        {"sarif",
         {"-c", kReadSarif, kSarifSchema, folder_.path(), converted.path()},
         sarif + fixed},
        {"checkstyle", {"-c", kReadCheckstyle}, checkstyle},
        {"codeclimate", {"-c", kReadCodeClimate}, codeclimate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // -j4 converts files at once, so the rows must come out in file order, each once, whatever
        // order the files finish in.
        const auto result =
            Run({"--check", "--format=" + c.format, "--trim-trailing", "-j4", "many"});
        EXPECT_EQ(result.exitCode, 1);
        ProcessSetup reading;
        reading.input = result.out;
        const auto read = RunProcess(Python(), c.reader, reading);
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, c.read);
    }
}

// Each byte a name or a message may hold, as a URI reference and in an XML attribute: nothing
// that a reader would take for something else, nothing XML 1.0 cannot hold, and an XML parser
// reads back every attribute that had nothing to lose.
TEST_F(ConvertCodebaseTest, UrisAndXmlAttributesHoldAnyBytes) {
    // The encoding keeps '/' and percent-encodes spaces, bytes above 0x7F and '%' itself. ':', '#'
    // and '?' are encoded as well, and a leading "//" is preceded by "/." so that no host is read.
    const std::pair<std::string, std::string> uris[] = {
        {"src/a.c", "src/a.c"},         {"a b/\xC3\xA9%.c", "a%20b/%C3%A9%25.c"},
        {"c:d#e?f", "c%3Ad%23e%3Ff"},    // no scheme, fragment or query
        {"//server/x", "/.//server/x"},  // no host
        {"bad\xFF\n.c", "bad%FF%0A.c"},
    };
    // UriReference is called directly, without running the binary.
    for (const auto& [path, uri] : uris)
        EXPECT_EQ(UriReference(path), uri) << path;
    // The replacement character's bytes, which stand in for anything XML 1.0 cannot hold.
    const std::string fffd = "\xEF\xBF\xBD";
    // Markup characters become entities. Tab, LF and CR become character references because XML
    // attribute normalization would turn them, written literally, into spaces. Each piece of the
    // last row becomes one replacement character.
    const std::pair<std::string, std::string> attributes[] = {
        {"a&b<c>d\"e'f", "\"a&amp;b&lt;c&gt;d&quot;e&apos;f\""},
        {"\t\n\r", "\"&#9;&#10;&#13;\""},
        {"\x7F\xC2\x85\xE2\x80\xAE", "\"&#127;&#133;&#8238;\""},  // DEL, NEL, a reordering mark
        {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
        {std::string("\x01\x1B\0", 3) + "\xEF\xBF\xBE\xFF",
         "\"" + fffd + fffd + fffd + fffd + fffd + "\""},
    };
    // All attributes go into one document, so a single parser run reads them back in order.
    std::string xml = "<r>";
    for (const auto& [text, attribute] : attributes) {
        EXPECT_EQ(XmlAttribute(text), attribute) << text;
        xml += "<a v=" + XmlAttribute(text) + "/>";
    }
    xml += "</r>";
    ProcessSetup reading;
    reading.input = xml;
    // The script prints each attribute as UTF-8 followed by '|'. surrogatepass lets any surrogate
    // the parser produced be written out instead of raising an error.
    const auto read = RunProcess(
        Python(),
        {"-c",
         "import sys, xml.etree.ElementTree as ET\n"
         "for a in ET.fromstring(sys.stdin.buffer.read()): "
         "sys.stdout.buffer.write(a.attrib['v'].encode('utf-8', 'surrogatepass') + b'|')"},
        reading);
    EXPECT_EQ(read.exitCode, 0) << read.err;
    // Every row except the last reads back as its input. The last reads back as five replacement
    // characters, the one lossy case.
    EXPECT_EQ(read.out, "a&b<c>d\"e'f|\t\n\r|\x7F\xC2\x85\xE2\x80\xAE|\xC3\xA9t\xC3\xA9|" + fffd +
                            fffd + fffd + fffd + fffd + "|");
}

// The examples that --help, the README and the manual page give of the document formats are
// what the binary writes for a src/a.c whose line 12 is a tab and "x".
// The README's max_line_length example, run as it stands: the output under its command is what
// the binary prints, and the manual page shows the same finding.
TEST_F(ConvertCodebaseTest, TheLineLengthExampleOfTheDocsHolds) {
    ASSERT_EQ(::mkdir((folder_ / "src").c_str(), 0755), 0);
    WriteFile(folder_ / ".editorconfig",
              "root = true\n\n[*]\nindent_style = space\nindent_size = 4\n\n[*.c]\n"
              "insert_final_newline = true\nmax_line_length = 80\n");
    std::string text;
    for (int i = 1; i < 40; ++i)
        text += "x\n";
    WriteFile(folder_ / "src/a.c", text + std::string(97, 'y') + "\n");
    const std::string command = "$ vyn-convert --check --format=gcc --editorconfig src/a.c\n";
    const std::string readme = ReadFile(VYN_SOURCE_DIR "/README.md");
    const auto at = readme.find(command);
    ASSERT_NE(at, std::string::npos);
    // The README text between the command line and the next ``` fence is taken as the expected
    // output of both streams together.
    const std::string shown =
        readme.substr(at + command.size(), readme.find("```", at) - at - command.size());
    const auto result = Run({"--check", "--format=gcc", "--editorconfig", "src/a.c"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out + result.err, shown);
    std::string manual = ReadFile(VYN_SOURCE_DIR "/packaging/man/vyn-convert.1.in");
    // The manual source writes each '-' as "\-", so each backslash is removed before searching for
    // the output row.
    for (std::size_t dash; (dash = manual.find("\\-")) != std::string::npos;)
        manual.erase(dash, 1);
    EXPECT_NE(manual.find("\n" + result.out), std::string::npos) << result.out;
}

TEST_F(ConvertCodebaseTest, TheFormatExamplesOfTheDocsHold) {
    ASSERT_EQ(::mkdir((folder_ / "src").c_str(), 0755), 0);
    std::string text;
    for (int i = 1; i < 12; ++i)
        text += "x\n";
    WriteFile(folder_ / "src/a.c", text + "\tx\n");
    const std::string checkstyle = Run({"--check", "--format=checkstyle", "src/a.c"}).out;
    const std::string codeclimate = Run({"--check", "--format=codeclimate", "src/a.c"}).out;
    const std::string error =
        R"(<error line="12" column="1" severity="warning" message="tab in indentation" source="vyn-convert.indent"/>)";
    const std::string entry =
        R"({"type":"issue","check_name":"indent","description":"tab in indentation","categories":["Style"],"severity":"minor","fingerprint":"4a320ba36f4cb94c","location":{"path":"src/a.c","lines":{"begin":12}}})";
    EXPECT_NE(checkstyle.find("\n" + error + "\n"), std::string::npos) << checkstyle;
    EXPECT_NE(codeclimate.find("\n" + entry + "\n"), std::string::npos) << codeclimate;

    // --help wraps the example across lines; the manual page writes each '-' as "\-".
    std::string help;
    // Each run of spaces and line breaks collapses to one space and leading blanks are dropped.
    // The help's wrapped example then reads as the one-line <error> element.
    for (const char c : Run({"--help"}).out) {
        if (c != ' ' && c != '\n')
            help += c;
        else if (!help.empty() && help.back() != ' ')
            help += ' ';
    }
    EXPECT_NE(help.find(error), std::string::npos);
    EXPECT_NE(ReadFile(VYN_SOURCE_DIR "/README.md").find("`" + entry + "`"), std::string::npos);
    std::string manual = ReadFile(VYN_SOURCE_DIR "/packaging/man/vyn-convert.1.in");
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;)
        manual.erase(at, 1);
    EXPECT_NE(manual.find("\n" + error + "\n"), std::string::npos);
}

// Under --leading-only every change before the trailing blanks and the line end is in the
// indentation; a lone CR ends a line for the line numbers too.
TEST_F(ConvertCodebaseTest, CheckRowsForIndentationAsAnEditorShowsIt) {
    WriteFile(folder_ / "a.c", "  \tx\r    y\n  z\n\ta\tb \n");
    const auto result =
        Run({"--check", "--format=gcc", "--leading-only", "--to-tabs", "-t", "2", "a.c"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              "a.c:1:1: warning: spaces in indentation [indent]\n"
              "a.c:2:1: warning: spaces in indentation [indent]\n"
              "a.c:3:1: warning: spaces in indentation [indent]\n");
    const auto wider = Run({"--check", "--format=gcc", "--leading-only", "--from-width=2", "-w",
                            "4", "--trim-trailing", "a.c"});
    EXPECT_EQ(wider.out,
              "a.c:1:3: warning: tab in indentation [indent]\n"
              "a.c:2:5: warning: indentation width [indent]\n"
              "a.c:3:3: warning: indentation width [indent]\n"
              "a.c:4:1: warning: tab in indentation [indent]\n");
}

TEST_F(ConvertCodebaseTest, SummaryNamesStandardInputApart) {
    // A file whose name starts with '-', reached after "--", and standard input named "-" in the
    // same run.
    WriteFile(folder_ / "-x.c", "\tx\n");
    const auto result = Run({"--check", "--trim-trailing", "-", "--", "-x.c"}, "a \n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "-\n-x.c\n");
    // Both sources have one changed line. The file's command is written as ./'-x.c' so that it
    // cannot be read as an option, and standard input gets a separate command that writes to
    // standard output.
    EXPECT_EQ(
        result.err,
        "vyn-convert: 2 of 2 files would change (2 lines); to change them: vyn-convert "
        "--trim-trailing -i ./'-x.c', and to standard output: vyn-convert --trim-trailing -\n");
}

// --diff: what git apply makes of it on a copy is exactly what -i writes, for every rule set,
// CR LF, lone CR, missing final line ends and a file of blanks alone included.
TEST_F(ConvertCodebaseTest, DiffAppliedByGitGivesWhatInPlaceWrites) {
    const std::string git = FindProgram("git");
    if (git.empty())
        GTEST_SKIP() << "git is not installed";
    // These files cover CR LF with a tab left at the end and no final line end, a file ending in
    // blanks without a line end, lone CRs, a file of blanks alone and a long generated file.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"crlf.c", "int f()\r\n{\r\n\tif (x)   \r\n\t\treturn  1;\r\n}\r\n\t"},
        {"nolf.c", "a\n\tb\n" + SampleText(3000, 2) + "\n  c\td  "},
        {"lonecr.c", "one\r\ttwo \rthree\n\tfour\n"},
        {"blank.c", "   "},
        {"long.c", SampleText(40000, 9)},
    };
    // Each set runs over every file. The sets cover leading-only conversion, conversion to tabs,
    // the from-width, each line-end and final-newline option, and editor rules with a list of
    // stops.
    const std::vector<std::vector<std::string>> optionSets = {
        {"--leading-only", "-w", "4", "--trim-trailing", "--eol=lf", "--final-newline=add"},
        {"--to-tabs", "-w", "4", "--truncate-trailing"},
        {"--leading-only", "--to-tabs", "--from-width=2", "-w", "8", "--eol=crlf"},
        {"--strip-excess", "--trim-trailing"},
        {"--eol=lf"},
        {"--final-newline=remove", "--trim-trailing"},
        {"--final-newline=single", "--rules=editor", "--to-tabs", "-t", "4,8,12"},
    };
    for (const auto& options : optionSets) {
        SCOPED_TRACE(::testing::PrintToString(options));
        // Two fresh copies per option set: git applies the diff to one, and -i rewrites the other.
        TempFolder patched, inPlace;
        std::vector<std::string> names;
        for (const auto& [name, text] : files) {
            WriteFile(patched / name, text);
            WriteFile(inPlace / name, text);
            names.push_back(name);
        }
        std::vector<std::string> arguments = options;
        arguments.push_back("--diff");
        arguments.insert(arguments.end(), names.begin(), names.end());
        ProcessSetup setup;
        setup.workingFolder = patched.path();
        const auto diff = RunProcess(kProgram, arguments, setup);
        // Each set changes at least one of the files, so --diff exits 1.
        EXPECT_EQ(diff.exitCode, 1);
        // The patch is written to folder_, outside both copies, so it is not itself among the
        // files git or -i touch.
        WriteFile(folder_ / "change.diff", diff.out);

        // git apply runs inside the patched copy, where the diff's a/ and b/ paths resolve.
        const auto applied = RunProcess(git, {"apply", folder_ / "change.diff"}, setup);
        EXPECT_EQ(applied.exitCode, 0) << applied.err << diff.out;
        arguments = options;
        arguments.push_back("-i");
        arguments.insert(arguments.end(), names.begin(), names.end());
        setup.workingFolder = inPlace.path();
        EXPECT_EQ(RunProcess(kProgram, arguments, setup).exitCode, 0);
        for (const auto& name : names) {
            // Byte comparison per file; any line end or final-newline difference between the patch
            // and -i shows here.
            EXPECT_TRUE(ReadFile(patched / name) == ReadFile(inPlace / name)) << name;
        }
    }
}

TEST_F(ConvertCodebaseTest, DiffShowsContextAndMissingLineEnds) {
    WriteFile(folder_ / "f.c", "1\n2\n3\n4\n\tfive\n6\n7\n8\n9\n10\n11\n12\n\tthirteen");
    const auto result = Run({"--diff", "-w", "2", "f.c"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              "diff --git a/f.c b/f.c\n--- a/f.c\n+++ b/f.c\n"
              "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-\tfive\n+  five\n 6\n 7\n 8\n"
              "@@ -10,4 +10,4 @@\n 10\n 11\n 12\n-\tthirteen\n\\ No newline at end of file\n"
              "+  thirteen\n\\ No newline at end of file\n");
    // Two changed lines in one file. The command repeats -w 2 as -w2.
    EXPECT_EQ(result.err,
              "vyn-convert: 1 of 1 file would change (2 lines); to change it: vyn-convert -w2 -i "
              "f.c\n");
    // The paths in the header are those git apply takes: no "." segments, no doubled slashes.
    ASSERT_EQ(::mkdir((folder_ / "src").c_str(), 0755), 0);
    WriteFile(folder_ / "src/g.c", "\tx\n");
    // "./src//./g.c" comes out as src/g.c in the header. A one-line hunk omits its counts, and at
    // the default width 8 the tab becomes eight spaces.
    EXPECT_EQ(Run({"--diff", "./src//./g.c"}).out,
              "diff --git a/src/g.c b/src/g.c\n--- a/src/g.c\n+++ b/src/g.c\n@@ -1 +1 @@\n-\tx\n+  "
              "      x\n");
    // Converting to tabs changes no line of f.c, so --diff prints nothing, writes no summary and
    // exits 0.
    const auto same = Run({"--diff", "--to-tabs", "f.c"});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.out, "");
    EXPECT_EQ(same.err, "");
}

}  // namespace
