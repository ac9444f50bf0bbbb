// The inference behind --infer-config: the facts read from one text (indentation, line ends, the
// final line end, trailing blanks, the start of a long file), the section a path's type gets, and
// the .editorconfig decided from many files: the whole text for a project of known ways, the
// 80% line, settings unset where a type parts from [*], types with little indentation, and an
// outcome that does not depend on the files' order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/InferConfig.h"

using namespace cli;

namespace {

// The facts as one line, so that a failing case shows all of them at once.
std::string Described(const TextFacts& facts) {
    // The three counts always come first. The flags follow, each only when set, so a text with no
    // line end ends in a bare comma ("tab 0, space 0, unit 0,").
    std::string text = "tab " + std::to_string(facts.tabIndentedLines) + ", space " +
                       std::to_string(facts.spaceIndentedLines) + ", unit " +
                       std::to_string(facts.spaceUnit) + ",";
    // The order of this table is the order the flag names take in every expected string in the
    // table below.
    const std::pair<bool, const char*> flags[] = {
        {facts.lf, "lf"},
        {facts.crlf, "crlf"},
        {facts.cr, "cr"},
        {facts.empty, "empty"},
        {facts.endsWithLineEnd, "final"},
        {facts.trailingBlanks, "trailing"},
    };
    for (const auto& [set, name] : flags) {
        if (set)
            text += std::string(" ") + name;
    }
    return text;
}

// whole = false stands for only the start of a long file. Its last line may be cut, so its
// trailing blanks and final line end are not judged, and a CR at the cut is not counted as a lone
// CR. markdown = true lets a two-space hard line break stand.
TEST(InferConfigFacts, EachTextTellsItsWays) {
    const struct {
        const char* what;
        std::string text;
        bool whole, markdown;
        std::string facts;
    } cases[] = {
        {"tabs", "int f() {\n\tif (x)\n\t\treturn 1;\n}\n", true, false,
         "tab 2, space 0, unit 0, lf final"},
        {"four spaces", "def f():\n    if x:\n        return 1\n\n    return 0\n", true, false,
         "tab 0, space 3, unit 4, lf final"},
        {"two spaces", "a:\n  b:\n    c: 1\n  d: 2\n", true, false,
         "tab 0, space 3, unit 2, lf final"},
        {"a block comment's lone space is no indentation", "/*\n * x\n */\n\tf();\n", true, false,
         "tab 1, space 0, unit 0, lf final"},
        {"a file mostly tabs has no unit of spaces", "\ta\n\tb\n    c\n", true, false,
         "tab 2, space 1, unit 0, lf final"},
        {"CR LF", "@echo off\r\ncall x\r\n", true, false, "tab 0, space 0, unit 0, crlf final"},
        {"lone CR", "a\rb\r", true, false, "tab 0, space 0, unit 0, cr final"},
        {"LF and CR LF both", "a\nb\r\n", true, false, "tab 0, space 0, unit 0, lf crlf final"},
        {"no final line end", "a\nlast", true, false, "tab 0, space 0, unit 0, lf"},
        {"no line end at all", "last", true, false, "tab 0, space 0, unit 0,"},
        {"empty", "", true, false, "tab 0, space 0, unit 0, empty"},
        {"a blank before the line end", "a \nb\n", true, false,
         "tab 0, space 0, unit 0, lf final trailing"},
        {"a line of blanks alone", "a\n\t\nb\n", true, false,
         "tab 0, space 0, unit 0, lf final trailing"},
        {"blanks at the very end", "a\nb\t", true, false, "tab 0, space 0, unit 0, lf trailing"},
        {"Markdown keeps a hard line break", "one  \ntwo\n", true, true,
         "tab 0, space 0, unit 0, lf final"},
        {"elsewhere two spaces are trailing", "one  \ntwo\n", true, false,
         "tab 0, space 0, unit 0, lf final trailing"},
        {"in Markdown one space is trailing", "one \ntwo\n", true, true,
         "tab 0, space 0, unit 0, lf final trailing"},
        {"in Markdown a tab is trailing", "one \t\ntwo\n", true, true,
         "tab 0, space 0, unit 0, lf final trailing"},
        // Only the start of a long file: its last line may be cut, and its end is unknown.
        {"the cut last line is not judged", "a\r\nb  ", false, false,
         "tab 0, space 0, unit 0, crlf"},
        {"a CR at the cut may be half a CR LF", "a\r\nb\r", false, false,
         "tab 0, space 0, unit 0, crlf"},
        {"a lone CR before the cut is one", "a\rb\r\nc", false, false,
         "tab 0, space 0, unit 0, crlf cr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same text gives different facts depending on the whole and markdown flags: "one
        // \ntwo\n" is trailing outside Markdown and clean inside it.
        const TextFacts facts = FactsOfText(c.text, c.whole, c.markdown);
        EXPECT_EQ(Described(facts), c.facts);
        // wholeText only echoes the argument. The later tests rely on this to tell cut files
        // apart.
        EXPECT_EQ(facts.wholeText, c.whole);
    }
}

// Only the last path component counts. A name with an extension gets "*.<last extension>", and one
// without gets the name itself, so "dir.d/run" gives "run". A name that a section could not hold
// as written gives "".
TEST(InferConfigFacts, APathsTypeIsItsExtensionOrItsName) {
    const struct {
        const char* path;
        const char* section;
    } cases[] = {
        {"src/a.c", "*.c"},
        {"./CMakeLists.txt", "*.txt"},
        {"a.tar.gz", "*.gz"},
        {"sub/Makefile", "Makefile"},
        {"Dockerfile", "Dockerfile"},
        {"home/.bashrc", "*.bashrc"},  // as [*.bashrc] matches it
        {"dir.d/run", "run"},
        {"x.c++", "*.c++"},
        {"trailing.", ""},
        {"a.c{x}", ""},  // would need escapes in a section name
        {"name with spaces", ""},
        {"bad\xff", ""},
    };
    // An empty section tells the aggregation to give that path no section of its own.
    for (const auto& c : cases)
        EXPECT_EQ(SectionOfPath(c.path), c.section) << c.path;
}

// A project of known ways: C files and a header indented with tabs (one with a block comment), a
// Python file with four spaces, YAML with two, a batch file with CR LF and notes without a final
// line end.
std::vector<InferredFile> KnownProject() {
    // Three files are tab-indented, two space-indented (4 and 2), run.bat uses CR LF and notes.txt
    // has no final line end. These are the numbers the expected text below is built from.
    const std::pair<const char*, const char*> texts[] = {
        {"src/a.c", "int main(void) {\n\tif (x) {\n\t\treturn 1;\n\t}\n\treturn 0;\n}\n"},
        {"src/b.c", "/*\n * Helpers.\n */\nvoid f(void) {\n\tg();\n}\n"},
        {"src/util.h", "#define X 1\nstruct s {\n\tint a;\n};\n"},
        {"app.py", "def main():\n    if x:\n        return 1\n    return 0\n"},
        {"ci.yml", "jobs:\n  build:\n    steps:\n      - run: make\n"},
        {"run.bat", "@echo off\r\ncall build.bat\r\n"},
        {"notes.txt", "Remember the milk.\nAnd the bread."},
    };
    std::vector<InferredFile> files;
    // Every file counts as a whole text and none as Markdown.
    for (const auto& [path, text] : texts)
        files.push_back({path, FactsOfText(text, true, false)});
    return files;
}

// Indentation: 3 tab and 2 space files make 5 with indented lines, and 3 of 5 is 60%, so [*] only
// notes the mix. Line ends: 6 of the 7 files use LF; 6 of 7 is 85.7%, shown as 85%. Only the types
// that depart from [*] get sections: c and h share [*.{c,h}] because both use tabs.
TEST(InferConfigAggregation, AProjectOfKnownWaysGetsItsEditorConfig) {
    const std::string expected =
        "# Inferred by vyn-convert --infer-config from 7 text files. A setting is written\n"
        "# where at least 80% of the files it speaks of follow it; the line above gives their "
        "share.\n"
        "root = true\n"
        "\n"
        "[*]\n"
        "# indent_style is mixed: tab in 3, space in 2 of 5 files with indented lines; none "
        "reaches 80%\n"
        "# 6 of 7 files with line ends (85%)\n"
        "end_of_line = lf\n"
        "# 6 of 7 non-empty files (85%)\n"
        "insert_final_newline = true\n"
        "# 7 of 7 non-empty files (100%)\n"
        "trim_trailing_whitespace = true\n"
        "\n"
        "[*.bat]\n"
        "# 1 of 1 file with line ends (100%)\n"
        "end_of_line = crlf\n"
        "\n"
        "[*.{c,h}]\n"
        "# 3 of 3 files with indented lines (100%)\n"
        "indent_style = tab\n"
        "\n"
        "[*.py]\n"
        "# 1 of 1 file with indented lines (100%)\n"
        "indent_style = space\n"
        "# 1 of 1 file indented with spaces by a clear unit (100%)\n"
        "indent_size = 4\n"
        "\n"
        "[*.txt]\n"
        "# 1 of 1 non-empty file (100%)\n"
        "insert_final_newline = false\n"
        "\n"
        "[*.yml]\n"
        "# 1 of 1 file with indented lines (100%)\n"
        "indent_style = space\n"
        "# 1 of 1 file indented with spaces by a clear unit (100%)\n"
        "indent_size = 2\n";
    // The files are passed once in their own order, then reversed, then rotated by three, and all
    // three orders must give the same text.
    std::vector<InferredFile> files = KnownProject();
    EXPECT_EQ(InferredEditorConfig(files), expected);
    // The order the files come in (as threads finish) changes nothing.
    std::reverse(files.begin(), files.end());
    EXPECT_EQ(InferredEditorConfig(files), expected);
    std::rotate(files.begin(), files.begin() + 3, files.end());
    EXPECT_EQ(InferredEditorConfig(files), expected);
    // An empty file says nothing, not even that it has no indentation.
    files.push_back({"src/empty.c", FactsOfText("", true, false)});
    files.push_back({"empty.txt", FactsOfText("", true, false)});
    EXPECT_EQ(InferredEditorConfig(files), expected);
}

// With nothing to judge, only "root = true" is written, without even the header comment.
TEST(InferConfigAggregation, NoFileOrOnlyEmptyOnesGiveOnlyRoot) {
    EXPECT_EQ(InferredEditorConfig({}), "root = true\n");
    EXPECT_EQ(InferredEditorConfig({{"a.c", FactsOfText("", true, false)}}), "root = true\n");
}

// `count` files of the same text, named <stem>0.<extension>, <stem>1.<extension>, ...
void AddFiles(std::vector<InferredFile>& files, int count, const std::string& stem,
              const std::string& extension, const std::string& text, bool whole = true) {
    // The names are <stem>0.<extension>, <stem>1.<extension> and so on, so every file of one call
    // shares the type "*.<extension>".
    for (int i = 0; i < count; ++i) {
        files.push_back(
            {stem + std::to_string(i) + "." + extension, FactsOfText(text, whole, false)});
    }
}

// The [*] section of an .editorconfig text, without its header.
std::string RootSection(const std::string& config) {
    // The + 4 skips "[*]\n". The text runs to the first blank line, and the + 1 keeps the newline
    // that ends the section's last line.
    const std::size_t start = config.find("[*]\n") + 4;
    return config.substr(start, config.find("\n\n", start) - start + 1);
}

// 80% is reached inclusively: 4 of 5 writes the setting, while 3 of 4 (75%) only notes the mix. A
// file with both LF and CR LF is counted as "several" and never as following lf.
TEST(InferConfigAggregation, ASettingIsWrittenFromEightyPercentOn) {
    const struct {
        int lf, crlf, both;
        std::string root;
    } cases[] = {
        {1, 0, 0, "# 1 of 1 file with line ends (100%)\nend_of_line = lf\n"},
        {4, 1, 0, "# 4 of 5 files with line ends (80%)\nend_of_line = lf\n"},
        {1, 4, 0, "# 4 of 5 files with line ends (80%)\nend_of_line = crlf\n"},
        {3, 1, 0,
         "# end_of_line is mixed: lf in 3, crlf in 1 of 4 files with line ends; none reaches "
         "80%\n"},
        // A file with both kinds follows neither.
        {3, 0, 1,
         "# end_of_line is mixed: lf in 3, several in 1 of 4 files with line ends; none "
         "reaches 80%\n"},
        {8, 1, 1, "# 8 of 10 files with line ends (80%)\nend_of_line = lf\n"},
    };
    for (const auto& c : cases) {
        std::vector<InferredFile> files;
        // All the files are .txt, so none has indentation, and end_of_line is the first setting
        // written in [*].
        AddFiles(files, c.lf, "lf", "txt", "x\n");
        AddFiles(files, c.crlf, "crlf", "txt", "x\r\n");
        AddFiles(files, c.both, "both", "txt", "x\ny\r\n");
        // Cutting at the next "# " after the first character keeps only the end_of_line comment
        // and, when one is written, its setting.
        const std::string root = RootSection(InferredEditorConfig(files));
        EXPECT_EQ(root.substr(0, root.find("# ", 1)), c.root)
            << c.lf << " LF, " << c.crlf << " CR LF, " << c.both << " both";
    }
}

// 10 of 11 files (9 .c files and a.txt) use LF, which is 90%, so [*] sets lf. The .txt files split
// 1 to 1, so [*.txt] must write unset to cancel the root's lf, while [*.c] agrees with [*] and
// gets no section.
TEST(InferConfigAggregation, ATypeThatPartsFromTheRootUnsetsIt) {
    std::vector<InferredFile> files;
    AddFiles(files, 9, "k", "c", "x\n");
    files.push_back({"a.txt", FactsOfText("x\n", true, false)});
    files.push_back({"b.txt", FactsOfText("x\r\n", true, false)});
    const std::string config = InferredEditorConfig(files);
    EXPECT_NE(config.find("[*]\n# 10 of 11 files with line ends (90%)\nend_of_line = lf\n"),
              std::string::npos)
        << config;
    EXPECT_NE(config.find("\n[*.txt]\n# end_of_line is mixed: crlf in 1, lf in 1 of 2 files with "
                          "line ends; none reaches 80%\nend_of_line = unset\n"),
              std::string::npos)
        << config;
    EXPECT_EQ(config.find("[*.c]"), std::string::npos) << config;  // the same as [*]
}

// Ten Python files indented by four spaces settle [*]. The .md files vary: with 3 of 4 unindented
// they get no section, while with 2 of 4 or 1 of 1 indented the tab style gets its own [*.md].
TEST(InferConfigAggregation, ATypeMostlyWithoutIndentationHasNoStyleOfItsOwn) {
    const struct {
        int plain, tabbed;
        bool ownSection;
    } cases[] = {
        {3, 1, false},  // most have none: the tabbed one is no rule for the type
        {2, 2, true},
        {0, 1, true},
    };
    for (const auto& c : cases) {
        std::vector<InferredFile> files;
        AddFiles(files, 10, "p", "py", "if x:\n    y\n");
        AddFiles(files, c.plain, "plain", "md", "Text.\n");
        AddFiles(files, c.tabbed, "tabbed", "md", "List:\n\tone\n");
        const std::string config = InferredEditorConfig(files);
        SCOPED_TRACE(config);
        // The tab-indented .md files still count toward [*]'s total of files with indented lines,
        // even when their type gets no section.
        EXPECT_NE(config.find("[*]\n# 10 of " + std::to_string(10 + c.tabbed) +
                              " files with indented lines"),
                  std::string::npos);
        EXPECT_NE(config.find("indent_style = space\n# 10 of 10 files indented with spaces by a "
                              "clear unit (100%)\nindent_size = 4\n"),
                  std::string::npos);
        // The count word is singular for one file, so the {0, 1} and {3, 1} cases expect " file".
        EXPECT_EQ(
            config.find("[*.md]\n# " + std::to_string(c.tabbed) + " of " +
                        std::to_string(c.tabbed) + (c.tabbed == 1 ? " file" : " files") +
                        " with indented lines (100%)\nindent_style = tab\n") != std::string::npos,
            c.ownSection);
        EXPECT_EQ(config.find("[*.md]") != std::string::npos, c.ownSection);
    }
}

// The cut file "x\nabc" is left out of insert_final_newline, giving 4 of 4, but still counts for
// trim_trailing_whitespace, giving 5 of 5, because its whole lines can still be judged.
TEST(InferConfigAggregation, TheEndOfALongFileIsNotJudged) {
    std::vector<InferredFile> files;
    AddFiles(files, 4, "whole", "txt", "x\n");
    AddFiles(files, 1, "cut", "txt", "x\nabc", false);
    const std::string root = RootSection(InferredEditorConfig(files));
    EXPECT_NE(root.find("# 4 of 4 non-empty files (100%)\ninsert_final_newline = true\n"),
              std::string::npos)
        << root;
    EXPECT_NE(root.find("# 5 of 5 non-empty files (100%)\ntrim_trailing_whitespace = true\n"),
              std::string::npos)
        << root;
}

}  // namespace
