// --editorconfig: a table of .editorconfig trees and the options each file gets from them (our
// reading of the settings libeditorconfig resolves: section globs, root = true, unset, the nearer
// file winning, the command line winning over both, the rule each finding names), then the real
// binary end to end: --check lists findings with their rule, -i fixes them, a second --check is
// clean, and --print-config shows where each setting came from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "cli/EditorConfig.h"
#include "support/CliTestSupport.h"

using engine::ByteOrderMark;
using engine::ConversionDirection;
using engine::LineEndForm;
using engine::SpacesToTabs;
using engine::TabsToSpaces;

using namespace clitest;

namespace {

// Path of the built binary from the build's VYN_CONVERT_PATH; the fixture below runs it as a child
// process in a temporary folder.
const std::string kProgram = VYN_CONVERT_PATH;

// What one mapping case expects of the FileRules that RulesFor returns. The defaults are tabs to
// spaces at width 8 with every hygiene setting kept. The loop compares direction, width and
// leadingOnly only when keepIndentation is false.
struct Expected {
    bool leaveAlone = false;
    bool keepIndentation = false;
    ConversionDirection direction = TabsToSpaces;
    unsigned width = 8;
    bool trim = false;
    LineEndForm eol = LineEndForm::Keep;
    bool finalNewline = false;
    bool removeFinalLineEnds = false;
    bool wholeLines = false;  // the editor's columns on whole lines, not only indentation
    std::string indentRule;   // "" or "<setting>, <config relative to the tree>:<line>"
    bool problem = false;
    ByteOrderMark mark = ByteOrderMark::Keep;
    bool utf8Only = false;       // bytes that are not UTF-8 are found
    unsigned maxLineLength = 0;  // 0: no limit
    bool latin1 = false;         // a byte is a column
    bool notText = false;        // UTF-16: left alone
};

// Expects spaces at the given width. A non-empty rule is checked against rules.notes.indent after
// the tree's absolute path is put in after ", ". For example, "indent_style = space,
// .editorconfig:3" is compared with "indent_style = space, <tree>/.editorconfig:3".
Expected Spaces(unsigned width, std::string rule = "") {
    Expected e;
    e.width = width;
    e.indentRule = std::move(rule);
    return e;
}

// Same as Spaces, with only the direction turned to tabs.
Expected Tabs(unsigned width, std::string rule = "") {
    Expected e = Spaces(width, std::move(rule));
    e.direction = SpacesToTabs;
    return e;
}

// No indent_style resolved, so the indentation is left as it is and direction and width go
// unchecked.
Expected Kept() {
    Expected e;
    e.keepIndentation = true;
    return e;
}

// No section matched the file; the loop checks leaveAlone and nothing else.
Expected Alone() {
    Expected e;
    e.leaveAlone = true;
    return e;
}

// Each case writes its .editorconfig files into a fresh tree, resolves the settings for one file,
// maps them together with the parsed command line through RulesFor, and compares field by field.
TEST(EditorConfigMapping, EachFileGetsTheOptionsItsSectionsSay) {
    Expected crlf = Kept();
    crlf.eol = LineEndForm::CrLf;
    crlf.finalNewline = true;
    crlf.trim = true;
    // tab_width = 40 still expects spaces at the default width 8, with a problem reported instead
    // of the width.
    Expected outOfRange = Spaces(8);
    outOfRange.problem = true;
    Expected cr = Kept();
    cr.eol = LineEndForm::Cr;
    cr.removeFinalLineEnds = true;
    Expected wholeLines = Spaces(4);
    wholeLines.wholeLines = true;
    // utf-8 and utf-8-bom both find bytes that are not UTF-8; they differ only in the mark: utf-8
    // removes it and utf-8-bom adds it.
    Expected utf8 = Kept(), marked = Kept(), limited = Kept();
    utf8.mark = ByteOrderMark::Remove;
    utf8.utf8Only = marked.utf8Only = true;
    marked.mark = ByteOrderMark::Add;
    limited.maxLineLength = 100;
    Expected latin1 = Kept(), utf16 = Kept();
    latin1.latin1 = true;
    utf16.notText = true;
    // In configs, the key "" stands for the tree's root and any other key is a subfolder such as
    // "sub".
    const struct {
        const char* what;
        std::map<std::string, std::string> configs;  // folder below the tree -> .editorconfig
        std::vector<std::string> options;            // besides --editorconfig
        std::string file;
        Expected expected;
    } cases[] = {
        {"star",
         {{"", "root = true\n[*]\nindent_style = space\nindent_size = 4\n"}},
         {},
         "a.c",
         Spaces(4, "indent_style = space, .editorconfig:3")},
        {"star matches below",
         {{"", "root = true\n[*]\nindent_style = tab\n"}},
         {},
         "d/e/a.c",
         Tabs(8, "indent_style = tab, .editorconfig:3")},
        {"double star",
         {{"", "root = true\n[**.py]\nindent_style = space\ntab_width = 2\n"}},
         {},
         "d/e/a.py",
         Spaces(2)},
        {"braces",
         {{"", "root = true\n[*.{c,h}]\nindent_style = tab\nindent_size = 3\n"}},
         {},
         "a.h",
         Tabs(3)},
        {"braces, other name",
         {{"", "root = true\n[*.{c,h}]\nindent_style = tab\n"}},
         {},
         "a.txt",
         Alone()},
        {"brackets", {{"", "root = true\n[[ab].c]\nindent_style = space\n"}}, {}, "b.c", Spaces(8)},
        {"brackets, other name",
         {{"", "root = true\n[[ab].c]\nindent_style = space\n"}},
         {},
         "z.c",
         Alone()},
        {"no indent_style keeps indentation",
         {{"",
           "root = true\n[*]\ntrim_trailing_whitespace = true\n"
           "end_of_line = crlf\ninsert_final_newline = true\n"}},
         {},
         "a.c",
         crlf},
        {"root = true stops the search",
         {{"", "[*]\nindent_style = tab\n"}, {"sub", "root = true\n[*]\nindent_size = 4\n"}},
         {},
         "sub/a.c",
         Kept()},
        {"without root the parent counts",
         {{"", "[*]\nindent_style = tab\n"}, {"sub", "[*]\nindent_size = 4\n"}},
         {},
         "sub/a.c",
         Tabs(4, "indent_style = tab, .editorconfig:2")},
        {"unset",
         {{"", "root = true\n[*]\nindent_style = tab\n[*.c]\nindent_style = unset\n"}},
         {},
         "a.c",
         Kept()},
        {"nearer file wins",
         {{"", "root = true\n[*]\nindent_style = space\nindent_size = 2\n"},
          {"sub", "[*]\nindent_style = tab\n"}},
         {},
         "sub/a.c",
         Tabs(2, "indent_style = tab, sub/.editorconfig:2")},
        {"later section wins",
         {{"", "root = true\n[*]\nindent_style = space\n[*.c]\nindent_style = tab\n"}},
         {},
         "a.c",
         Tabs(8, "indent_style = tab, .editorconfig:5")},
        {"the matching section is named, not a later one with the same value",
         {{"", "root = true\n[*.c]\nindent_style = space\n[*.h]\nindent_style = space\n"}},
         {},
         "a.c",
         Spaces(8, "indent_style = space, .editorconfig:3")},
        {"a section line may end in a comment",
         {{"", "root = true\n[*.c] ; C files\nindent_style = space\nindent_size = 4\n"}},
         {},
         "a.c",
         Spaces(4, "indent_style = space, .editorconfig:3")},
        {"a number with a leading zero is outside a range, so the range's line is not named",
         {{"", "root = true\n[*]\nindent_style = space\n[a{1..3}.c]\nindent_style = space\n"}},
         {},
         "a02.c",
         Spaces(8, "indent_style = space, .editorconfig:3")},
        {"a glob with a folder is relative to its file",
         {{"", "root = true\n[d/e/*.c]\nindent_style = tab\n[e/*.c]\nindent_style = space\n"}},
         {},
         "d/e/a.c",
         Tabs(8, "indent_style = tab, .editorconfig:3")},
        {"indent_size = tab uses tab_width",
         {{"", "root = true\n[*]\nindent_style = space\nindent_size = tab\ntab_width = 5\n"}},
         {},
         "a.c",
         Spaces(5)},
        {"command line wins",
         {{"", "root = true\n[*]\nindent_style = tab\nindent_size = 2\n"}},
         {"--to-spaces", "-w", "3"},
         "a.c",
         Spaces(3)},
        {"CR line ends and no final line end",
         {{"", "root = true\n[*]\nend_of_line = cr\ninsert_final_newline = false\n"}},
         {},
         "a.c",
         cr},
        {"--rules=editor changes whole lines",
         {{"", "root = true\n[*]\nindent_style = space\nindent_size = 4\n"}},
         {"--rules=editor"},
         "a.c",
         wholeLines},
        {"charset utf-8: no mark, and UTF-8 only",
         {{"", "root = true\n[*]\ncharset = utf-8\n"}},
         {},
         "a.c",
         utf8},
        {"charset utf-8-bom: a mark",
         {{"", "root = true\n[*]\ncharset = UTF-8-BOM\n"}},
         {},
         "a.c",
         marked},
        {"charset latin1: a byte is a character",
         {{"", "root = true\n[*.c]\ncharset = latin1\n[*.h]\ncharset = utf-16le\n"}},
         {},
         "a.c",
         latin1},
        {"charset utf-16le: not text vyn-convert reads",
         {{"", "root = true\n[*.c]\ncharset = latin1\n[*.h]\ncharset = utf-16le\n"}},
         {},
         "a.h",
         utf16},
        {"max_line_length",
         {{"", "root = true\n[*]\nmax_line_length = 100\n"}},
         {},
         "a.c",
         limited},
        {"max_line_length off",
         {{"", "root = true\n[*]\nmax_line_length = 100\n[*.c]\nmax_line_length = off\n"}},
         {},
         "a.c",
         Kept()},
        {"width out of range",
         {{"", "root = true\n[*]\nindent_style = space\ntab_width = 40\n"}},
         {},
         "a.c",
         outOfRange},
    };
    // A TempFolder per case keeps one case's .editorconfig files from reaching the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tree;
        for (const auto& [folder, text] : c.configs) {
            // The root needs no mkdir; only a subfolder such as "sub" does.
            if (!folder.empty())
                ::mkdir((tree / folder).c_str(), 0755);
            // "" writes <tree>/.editorconfig and "sub" writes <tree>/sub/.editorconfig.
            WriteFile(tree / (folder.empty() ? "" : folder + "/") + ".editorconfig", text);
        }
        ::mkdir((tree / "d").c_str(), 0755);
        ::mkdir((tree / "d/e").c_str(), 0755);
        // d and d/e exist in every tree, so a nested case file such as d/e/a.py can be written
        // here.
        WriteFile(tree / c.file, "\tx\n");
        // --editorconfig comes first and the case's options follow, as on a real command line.
        // That way "command line wins" can override the config with --to-spaces -w 3.
        std::vector<std::string> arguments = {"--editorconfig"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandLine line = ParseCommandLine(arguments);
        EditorConfigResolver resolver;
        // Resolve reads the configs on disk for the file's full path, so the nearer file, root =
        // true and unset all come from the tree just written.
        const ResolvedSettings settings = resolver.Resolve(tree / c.file);
        ASSERT_EQ(settings.error, "");
        // RulesFor merges the resolved settings with the command line into one file's rules.
        const FileRules rules = RulesFor(settings, line);
        const Expected& e = c.expected;
        EXPECT_EQ(rules.leaveAlone, e.leaveAlone);
        // A file no section matches is not converted, so none of its other fields are compared.
        if (e.leaveAlone)
            continue;
        // Only whether a problem exists is compared; its text is printed on a mismatch.
        EXPECT_EQ(!rules.problem.empty(), e.problem) << rules.problem;
        EXPECT_EQ(rules.options.keepIndentation, e.keepIndentation);
        if (!e.keepIndentation) {
            // leadingOnly is the inverse of wholeLines, so only the --rules=editor case expects
            // whole lines. Every converted case must use the editor's columns.
            EXPECT_EQ(rules.options.leadingOnly, !e.wholeLines);
            EXPECT_TRUE(rules.options.EditorColumns());
            EXPECT_EQ(rules.options.conversion.direction, e.direction);
            EXPECT_EQ(rules.options.conversion.tabWidth, e.width);
        }
        EXPECT_EQ(rules.options.hygiene.trimTrailing, e.trim);
        EXPECT_EQ(rules.options.hygiene.lineEnds, e.eol);
        EXPECT_EQ(rules.options.hygiene.addFinalNewline, e.finalNewline);
        EXPECT_EQ(rules.options.hygiene.removeFinalLineEnds, e.removeFinalLineEnds);
        EXPECT_EQ(rules.options.hygiene.byteOrderMark, e.mark);
        EXPECT_EQ(rules.unfixable.utf8Only, e.utf8Only);
        EXPECT_EQ(rules.unfixable.maxLineLength, e.maxLineLength);
        EXPECT_EQ(rules.unfixable.latin1, e.latin1);
        EXPECT_EQ(!rules.notText.empty(), e.notText) << rules.notText;
        // The comma splits the expected rule. For "indent_style = tab, sub/.editorconfig:2", the
        // part up to and including ", " is kept and the tree path plus "/" is put before
        // "sub/.editorconfig:2".
        if (!e.indentRule.empty()) {
            const auto comma = e.indentRule.find(", ");
            EXPECT_EQ(rules.notes.indent, e.indentRule.substr(0, comma + 2) + tree.path() + "/" +
                                              e.indentRule.substr(comma + 2));
        }
    }
}

// Each test gets its own temporary folder as the working folder, so "." and relative names such as
// "a.c" resolve inside it.
class ConvertEditorConfigTest : public ::testing::Test {
  protected:
    ProcessResult Run(const std::vector<std::string>& arguments) {
        ProcessSetup setup;
        setup.workingFolder = folder_.path();
        return RunProcess(kProgram, arguments, setup);
    }

    // Removed when the test ends, along with everything the binary wrote there.
    TempFolder folder_;
};

// The config's lines number 1 "root = true", 4 trim_trailing_whitespace, 7 the .c indent_style and
// 12 the .go indent_style. The findings name these numbers.
TEST_F(ConvertEditorConfigTest, CheckNamesTheRuleThenInPlaceFixesAndASecondCheckIsClean) {
    WriteFile(folder_ / ".editorconfig",
              "root = true\n\n[*]\ntrim_trailing_whitespace = true\n\n"
              "[*.c]\nindent_style = space\nindent_size = 4\ninsert_final_newline = true\n\n"
              "[*.go]\nindent_style = tab\ntab_width = 4\n");
    ASSERT_EQ(::mkdir((folder_ / "src").c_str(), 0755), 0);
    WriteFile(folder_ / "src/a.c", "int a;\n\tint b; \n  \tc");
    // Eight spaces at tab_width 4 are two tab stops.
    WriteFile(folder_ / "src/b.go", "func f() {\n        x := 1\n}\n");
    // "all:" fills columns 1 to 4, so the trailing space is at column 5. Only [*] matches here, so
    // the recipe's tab is not an indentation finding.
    WriteFile(folder_ / "src/Makefile", "all: \n\techo\n");
    WriteFile(folder_ / "notes", "\tkept as it is\n");  // only trimming applies: nothing to do

    // The gcc format is path:line:column: warning: message (setting, config:line) [rule]. Exit 1
    // means a file would change.
    const auto check = Run({"--check", "--format=gcc", "--editorconfig", "."});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out,
              "./src/Makefile:1:5: warning: trailing whitespace (trim_trailing_whitespace = true, "
              ".editorconfig:4) [trailing]\n"
              "./src/a.c:2:1: warning: tab in indentation (indent_style = space, .editorconfig:7) "
              "[indent]\n"
              "./src/a.c:3:3: warning: tab in indentation (indent_style = space, "
              ".editorconfig:7) [indent]\n"
              "./src/b.go:2:1: warning: spaces in indentation (indent_style = tab, "
              ".editorconfig:12) [indent]\n");
    // Five files are walked, counting .editorconfig. Makefile, a.c and b.go change, with 1 + 2 + 1
    // = 4 lines.
    EXPECT_NE(
        check.err.find(
            "3 of 5 files would change (4 lines); to change it: vyn-convert --editorconfig -i .\n"),
        std::string::npos)
        << check.err;

    const auto fix = Run({"-i", "--editorconfig", "."});
    EXPECT_EQ(fix.exitCode, 0) << fix.err;
    // On the last line, two spaces reach column 3 and the tab goes on to the next stop at column
    // 5, giving four spaces. The trailing space is trimmed and the final line end added.
    EXPECT_EQ(ReadFile(folder_ / "src/a.c"), "int a;\n    int b;\n    c\n");
    // Two tabs for the eight spaces at tab_width 4.
    EXPECT_EQ(ReadFile(folder_ / "src/b.go"), "func f() {\n\t\tx := 1\n}\n");
    // The trailing space goes, but the recipe's tab stays because [*] sets no indent_style.
    EXPECT_EQ(ReadFile(folder_ / "src/Makefile"), "all:\n\techo\n");
    EXPECT_EQ(ReadFile(folder_ / "notes"), "\tkept as it is\n");

    // After the fix, a check exits 0 with no output.
    const auto again = Run({"--check", "--editorconfig", "."});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(again.out, "");
}

// end_of_line = cr and insert_final_newline = false: --check names each line, -i writes CR line
// ends and no line end at the end, and a second check is clean.
TEST_F(ConvertEditorConfigTest, CrLineEndsAndNoFinalLineEnd) {
    WriteFile(folder_ / ".editorconfig",
              "root = true\n[*.txt]\nend_of_line = cr\ninsert_final_newline = false\n");
    WriteFile(folder_ / "a.txt", "a\r\nb\n\n");
    const auto check = Run({"--check", "--format=gcc", "--editorconfig", "a.txt"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out,
              "a.txt:1:3: warning: CR LF line end (end_of_line = cr, .editorconfig:3) [eol]\n"
              "a.txt:2:2: warning: line end at the end of the file (insert_final_newline = "
              "false, .editorconfig:4) [final-newline]\n"
              "a.txt:3:1: warning: line end at the end of the file (insert_final_newline = "
              "false, .editorconfig:4) [final-newline]\n");
    EXPECT_EQ(Run({"-i", "--editorconfig", "a.txt"}).exitCode, 0);
    // CR LF becomes CR and both trailing line ends are removed.
    EXPECT_EQ(ReadFile(folder_ / "a.txt"), "a\rb");
    const auto again = Run({"--check", "--editorconfig", "a.txt"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    // --print-config is run without --editorconfig and still shows the config read as options:
    // insert_final_newline = false appears as --final-newline=remove.
    const auto shown = Run({"--print-config", "a.txt"});
    EXPECT_NE(shown.out.find("vyn-convert: indentation kept --eol=cr --final-newline=remove\n"),
              std::string::npos)
        << shown.out;
}

// A file the project writes in UTF-16 holds zero bytes: named, as a pre-commit hook names it, it
// is left alone and said so, not refused as a file that is not text.
TEST_F(ConvertEditorConfigTest, AUtf16FileIsLeftAloneNotRefused) {
    WriteFile(folder_ / ".editorconfig", "root = true\n[*.txt]\ncharset = utf-16le\n");
    // Five bytes: a tab, 'a', a zero byte, a line feed and a zero byte.
    WriteFile(folder_ / "u.txt", std::string("\ta\0\n\0", 5));
    // --verbose makes the left-alone note appear on stderr; the check still exits 0.
    const auto check = Run({"--check", "--verbose", "--editorconfig", "u.txt"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.err,
              "vyn-convert: u.txt: charset = utf-16le, .editorconfig:3: UTF-16 is not text "
              "vyn-convert converts; left alone\n");
    EXPECT_EQ(Run({"--check", "u.txt"}).exitCode, 2);  // without the project's word, refused
}

// A check that looked at nothing must not pass in silence: with no section for any file it warns,
// even with --quiet, and still exits 0; files partly covered are counted unless quiet.
TEST_F(ConvertEditorConfigTest, ACheckWithoutRulesForAnyFileSaysSo) {
    // Two tab-indented files. Each case below may add an .editorconfig beside them.
    WriteFile(folder_ / "a.c", "\tx\n");
    WriteFile(folder_ / "b.go", "\ty\n");
    // The walk counts the .editorconfig file too, when there is one.
    const auto nothing = [](int files) {
        return "vyn-convert: warning: no .editorconfig section matches any of the " +
               std::to_string(files) + " files; nothing was checked or changed\n";
    };
    // With only [*.go], a.c and the .editorconfig itself are the 2 of 3 files left alone.
    const std::string partly =
        "vyn-convert: left 2 of 3 files alone: no .editorconfig section matches them (--verbose "
        "names them)\n";
    // The second case names a.c and b.go itself, so the count is 2 even though the walk would see
    // more. The third case counts its .editorconfig and expects 3.
    const struct {
        const char* config;  // nullptr: no .editorconfig at all
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {nullptr, {"--check", "--editorconfig", "."}, nothing(2)},
        {nullptr, {"--check", "-q", "--editorconfig", "a.c", "b.go"}, nothing(2)},
        {"root = true\n[*.md]\nindent_style = tab\n",
         {"--check", "--editorconfig", "."},
         nothing(3)},
        {"root = true\n[*.go]\nindent_style = tab\n", {"--check", "--editorconfig", "."}, partly},
        {"root = true\n[*.go]\nindent_style = tab\n", {"--check", "-q", "--editorconfig", "."}, ""},
    };
    // -q keeps the "nothing matched" warning but drops the partly-covered count, as the last
    // case's empty stderr shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + (c.config ? c.config : "no config"));
        // Clears the previous case's config; for the nullptr cases the folder then has none.
        // Removing a file that is not there returns false.
        std::filesystem::remove(folder_ / ".editorconfig");
        if (c.config)
            WriteFile(folder_ / ".editorconfig", c.config);
        const auto result = Run(c.arguments);
        // Every case exits 0 and writes nothing to stdout; only stderr differs.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

// The command line asks for spaces at width 2 against the config's tabs at width 4.
TEST_F(ConvertEditorConfigTest, CommandLineWinsWithOneWarningAndPrintConfigShowsOrigins) {
    WriteFile(folder_ / ".editorconfig", "root = true\n[*]\nindent_style = tab\ntab_width = 4\n");
    WriteFile(folder_ / "a.c", "\tx\n");
    WriteFile(folder_ / "b.c", "\ty\n");
    // Both files have a tab that would become spaces, so the check exits 1 and lists both names.
    const auto result = Run({"--check", "--editorconfig", "--to-spaces", "-w2", "a.c", "b.c"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "a.c\nb.c\n");
    // rfind from position 0 returning 0 means stderr starts with this warning, given once for both
    // files.
    EXPECT_EQ(result.err.rfind("vyn-convert: warning: the command line overrides .editorconfig: "
                               "--to-spaces, --tab-width=2\n",
                               0),
              0u)
        << result.err;

    // Without overrides, each setting shows the config line it came from. indent_size = 4 has no
    // origin because it is taken from tab_width.
    const auto shown = Run({"--print-config", "a.c"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out,
              "indent_style = tab  (.editorconfig:3)\ntab_width = 4  (.editorconfig:4)\n"
              "indent_size = 4\nvyn-convert: --leading-only --to-tabs -w4\n");
}

TEST_F(ConvertEditorConfigTest, PathologicalSectionGlobIsMatchedPromptlyOnASmallStack) {
    // A glob a backtracking reader needs minutes for on a long path, and deep recursion.
    WriteFile(folder_ / ".editorconfig",
              "root = true\n[*]\nindent_style = space\nindent_size = 4\n"
              "[*?*?*?*?*?*?*?*?*?*?*?*?z]\nindent_size = 2\n");
    // Nineteen nested folders, each named with 199 copies of one letter, 'a' through 's', make a
    // path of several thousand characters.
    std::string deep = ".";
    for (int i = 0; i < 19; ++i) {
        deep += "/" + std::string(199, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir((folder_ / deep).c_str(), 0755), 0);
    }
    // The name ends in 'z', so the last section matches and gives indent_size 2. "top" does not
    // end in 'z' and keeps 4.
    const std::string name = deep + "/" + std::string(150, 'y') + "z";
    WriteFile(folder_ / name, "\tx\n");
    WriteFile(folder_ / "top", "\ty\n");

    ProcessSetup setup;
    setup.workingFolder = folder_.path();
    // 1 << 20 is 1048576, given as the child's stack limit, so deep recursion in matching would
    // end the run.
    setup.stackLimit = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    const auto check = RunProcess(kProgram, {"--check", "--editorconfig", "."}, setup);
    const auto shown = RunProcess(kProgram, {"--print-config", name}, setup);
    // Both runs together must finish within ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // termSignal 0: the process was not ended by a signal, such as a crash from running out of
    // stack.
    EXPECT_EQ(check.termSignal, 0);
    EXPECT_EQ(check.exitCode, 1) << check.err;
    // name starts with "./" because deep starts as ".", so it is listed in the same form as
    // "./top".
    EXPECT_EQ(check.out, name + "\n./top\n");
    EXPECT_EQ(shown.termSignal, 0);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // tab_width follows the matched indent_size of 2.
    EXPECT_EQ(shown.out,
              "indent_style = space  (.editorconfig:3)\nindent_size = 2  (.editorconfig:6)\n"
              "tab_width = 2\nvyn-convert: --leading-only --to-spaces -w2\n");
}

}  // namespace
