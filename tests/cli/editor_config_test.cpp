// What a file's .editorconfig settings mean for vyn-convert: a table of .editorconfig trees and
// the options each file gets from them (our reading of the settings EditorConfigResolver finds:
// section globs, root = true, unset, the nearer file winning, the command line winning over both,
// the rule each finding names).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "cli/EditorConfig.h"
#include "support/CliTestSupport.h"

using namespace cli;
using namespace engine;
using namespace clitest;

namespace {

// The result one file's .editorconfig should give, compared field by field with the FileRules that
// RulesFor returns. When leaveAlone is set nothing else is compared, and the conversion fields
// (direction, width, wholeLines) are compared only when keepIndentation is false.
struct Expected {
    bool leaveAlone = false;
    bool keepIndentation = false;
    ConversionDirection direction = TabsToSpaces;
    // Cases written as Spaces(8) or Tabs(8) rely on this default: the tree gives no indent_size or
    // tab_width, or gives one that is out of range.
    unsigned width = 8;
    bool trim = false;
    LineEndForm eol = LineEndForm::Keep;
    bool finalNewline = false;
    bool removeFinalLineEnds = false;
    bool wholeLines = false;  // the editor's columns on whole lines, not only indentation
    // The path after the comma is relative to the tree, because each case's tree is a fresh
    // temporary folder. The loop below inserts the tree's path before it, so "indent_style = tab,
    // sub/.editorconfig:2" is matched against "indent_style = tab, <tree>/sub/.editorconfig:2".
    std::string indentRule;   // "" or "<setting>, <config relative to the tree>:<line>"
    bool problem = false;
    ByteOrderMark mark = ByteOrderMark::Keep;
    bool utf8Only = false;       // bytes that are not UTF-8 are found
    unsigned maxLineLength = 0;  // 0: no limit
    bool latin1 = false;         // a byte is a column
    bool notText = false;        // UTF-16: left alone
};

// Spaces converts tabs to spaces at the given width, and every other field keeps its default. An
// empty rule means the note naming the rule is not checked.
Expected Spaces(unsigned width, std::string rule = "") {
    Expected e;
    e.width = width;
    e.indentRule = std::move(rule);
    return e;
}

// Tabs builds on Spaces and changes only the direction, so the width and the rule behave the same
// way.
Expected Tabs(unsigned width, std::string rule = "") {
    Expected e = Spaces(width, std::move(rule));
    e.direction = SpacesToTabs;
    return e;
}

// Kept leaves indentation as it is. Cases about line ends, charset or line length start from it
// and then set only the fields their settings touch.
Expected Kept() {
    Expected e;
    e.keepIndentation = true;
    return e;
}

// Alone is for a file that no section matches. The loop stops comparing after leaveAlone for such
// a file.
Expected Alone() {
    Expected e;
    e.leaveAlone = true;
    return e;
}

// Each case writes its .editorconfig files into a fresh tree, resolves one file in it, and checks
// the rules that result from those settings and the command line together.
TEST(EditorConfigMapping, EachFileGetsTheOptionsItsSectionsSay) {
    // Expectations that change more than one field are built here first and then named in the
    // table. crlf is the case with no indent_style, where trimming, CR LF line ends and a final
    // newline are all set.
    Expected crlf = Kept();
    crlf.eol = LineEndForm::CrLf;
    crlf.finalNewline = true;
    crlf.trim = true;
    // The case with tab_width = 40 expects the width to stay at the default 8, with the fault
    // reported in rules.problem. It does not expect settings.error.
    Expected outOfRange = Spaces(8);
    outOfRange.problem = true;
    Expected cr = Kept();
    cr.eol = LineEndForm::Cr;
    cr.removeFinalLineEnds = true;
    Expected wholeLines = Spaces(4);
    wholeLines.wholeLines = true;
    // charset utf-8 and utf-8-bom both ask for UTF-8 only, and they differ in the mark: utf-8
    // removes one, utf-8-bom adds one.
    Expected utf8 = Kept(), marked = Kept(), limited = Kept();
    utf8.mark = ByteOrderMark::Remove;
    utf8.utf8Only = marked.utf8Only = true;
    marked.mark = ByteOrderMark::Add;
    limited.maxLineLength = 100;
    Expected latin1 = Kept(), utf16 = Kept();
    latin1.latin1 = true;
    utf16.notText = true;
    // Each case sets up a tree of .editorconfig texts, gives optional command-line options and a
    // file path relative to the tree, and states the rules expected for that file.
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
    // Each case gets its own TempFolder, so .editorconfig files from one case never reach another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tree;
        // The key "" stands for the tree itself.
        for (const auto& [folder, text] : c.configs) {
            // The tree folder already exists. Only the single-level folders named by the keys,
            // such as "sub", are made here, because mkdir makes no parent folders.
            if (!folder.empty())
                ::mkdir((tree / folder).c_str(), 0755);
            // This writes either <tree>/.editorconfig or <tree>/<folder>/.editorconfig.
            WriteFile(tree / (folder.empty() ? "" : folder + "/") + ".editorconfig", text);
        }
        ::mkdir((tree / "d").c_str(), 0755);
        ::mkdir((tree / "d/e").c_str(), 0755);
        // The folders d and d/e are made just above, so paths such as "d/e/a.c" can be written.
        // The file's content, one tab-indented line, plays no part in the checks that follow.
        WriteFile(tree / c.file, "\tx\n");
        // --editorconfig always comes first and the case's own options follow it. In "command line
        // wins", "--to-spaces -w 3" must therefore override the tab and width 2 set in the config.
        std::vector<std::string> arguments = {"--editorconfig"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandLine line = ParseCommandLine(arguments);
        EditorConfigResolver resolver;
        // The resolver is given the file's full path. Every case must resolve with no error,
        // including the case with an out-of-range width.
        const ResolvedSettings settings = resolver.Resolve(tree / c.file);
        ASSERT_EQ(settings.error, "");
        const FileRules rules = RulesFor(settings, line);
        const Expected& e = c.expected;
        EXPECT_EQ(rules.leaveAlone, e.leaveAlone);
        // A file that no section matches has no options worth comparing.
        if (e.leaveAlone)
            continue;
        // problem is a message, and only whether it is empty is compared. The message is printed
        // when the check fails.
        EXPECT_EQ(!rules.problem.empty(), e.problem) << rules.problem;
        EXPECT_EQ(rules.options.keepIndentation, e.keepIndentation);
        if (!e.keepIndentation) {
            // leadingOnly is the opposite of wholeLines, so only the --rules=editor case converts
            // whole lines.
            EXPECT_EQ(rules.options.leadingOnly, !e.wholeLines);
            // Whenever the config leads to a conversion, the editor's columns must be in use.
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
        // notText holds a reason; only the UTF-16 case expects one.
        EXPECT_EQ(!rules.notText.empty(), e.notText) << rules.notText;
        // Cases with an empty indentRule, such as "double star", do not check notes.indent at all.
        if (!e.indentRule.empty()) {
            // comma + 2 keeps ", " in the first part. For "indent_style = space, .editorconfig:3"
            // the expected note is "indent_style = space, " + tree.path() + "/.editorconfig:3".
            const auto comma = e.indentRule.find(", ");
            EXPECT_EQ(rules.notes.indent, e.indentRule.substr(0, comma + 2) + tree.path() + "/" +
                                              e.indentRule.substr(comma + 2));
        }
    }
}

}  // namespace
