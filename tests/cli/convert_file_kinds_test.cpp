// The real vyn-convert on files whose whitespace is part of what they mean: make files by any name
// keep their indentation, patches keep every byte even when named, a walk passes over test data
// by convention (and converts it when it is named), Markdown keeps its hard line breaks, YAML gets
// no tab in its indentation, and tabs asked for without a width take the file's own indentation
// unit, never giving a mixed result; the project's git attributes choose and switch off rules.
// How each kind is told is file_kinds_test's, the indentation unit indent_unit_test's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/CliTestSupport.h"

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;

// indent_style = tab without a width: each level of a 2-column file becomes one tab (before,
// the default width of 8 tabbed only the lines 8 columns deep); a file that gives no clear unit
// is left alone, and --verbose and --print-config say so.
TEST(IndentUnit, TabsWithoutAWidthNeverGiveAMixedResult) {
    TempFolder tree;
    WriteFile(tree / ".editorconfig", "root = true\n[*]\nindent_style = tab\n");
    WriteFile(tree / "two.c", "f() {\n  if (x) {\n    y();\n      z;\n  }\n}\n");
    const std::string mixed = "a:\n\tb\n    c\n";
    WriteFile(tree / "mixed.c", mixed);
    ProcessSetup setup;
    setup.workingFolder = tree.path();
    const ProcessResult run =
        RunProcess(kProgram, {"-i", "--editorconfig", "--verbose", "."}, setup);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(tree / "two.c"), "f() {\n\tif (x) {\n\t\ty();\n\t\t\tz;\n\t}\n}\n");
    EXPECT_EQ(ReadFile(tree / "mixed.c"), mixed);
    EXPECT_NE(run.err.find("./two.c: tab width 2 inferred"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("./mixed.c: its indentation mixes tabs and spaces"), std::string::npos)
        << run.err;
    WriteFile(tree / "four.c", "a\n    b\n        c\n");
    const ProcessResult shown = RunProcess(kProgram, {"--print-config=four.c"}, setup);
    EXPECT_NE(shown.out.find("inferred from the file's indentation: -w4"), std::string::npos)
        << shown.out;
}

class ConvertFileKindsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"src", "src/fixtures", "debian"})
            ASSERT_EQ(::mkdir((tree_ / folder).c_str(), 0755), 0);
        for (const auto& [name, text] : kFiles)
            WriteFile(tree_ / name, text);
    }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        ProcessSetup setup;
        setup.workingFolder = tree_.path();
        return RunProcess(kProgram, arguments, setup);
    }

    const std::vector<std::pair<std::string, std::string>> kFiles = {
        {"src/a.c", "\tint x;  \n"},
        {"src/rules.mk.in", "ifneq (a,b)\n  X = 1\nendif\nall:\n\techo  \n"},
        {"Makefile.am", "SUBDIRS = a\n        b\n"},
        {"debian/rules", "#!/usr/bin/make -f\n%:\n\tdh $@  \n"},
        {"fix.patch", "--- a/x\n+++ b/x\n@@ -1 +1 @@\n \tctx  \n-\told\n+\tnew\n"},
        {"src/fixtures/expected.txt", "\tkept  "},
        {"README.md", "Two spaces break  \nthis line; one space does not \n\tcode\n"},
    };
    TempFolder tree_;
};

// In place by the editor's rules with trimming: code is converted and trimmed, make files keep
// their indentation (trailing blanks still go), the patch and the fixture keep every byte, and
// Markdown keeps its hard break.
TEST_F(ConvertFileKindsTest, AWalkChangesOnlyWhatCannotChangeMeaning) {
    const ProcessResult run = Run(
        {"-i", "--leading-only", "--to-spaces", "-w", "4", "--trim-trailing", "--verbose", "."});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::pair<std::string, std::string> expected[] = {
        {"src/a.c", "    int x;\n"},
        {"src/rules.mk.in", "ifneq (a,b)\n  X = 1\nendif\nall:\n\techo\n"},
        {"Makefile.am", "SUBDIRS = a\n        b\n"},
        {"debian/rules", "#!/usr/bin/make -f\n%:\n\tdh $@\n"},
        {"fix.patch", "--- a/x\n+++ b/x\n@@ -1 +1 @@\n \tctx  \n-\told\n+\tnew\n"},
        {"src/fixtures/expected.txt", "\tkept  "},
        {"README.md", "Two spaces break  \nthis line; one space does not\n    code\n"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(ReadFile(tree_ / name), text) << name;
    for (const char* reason : {"./fix.patch: a patch", "./src/fixtures/expected.txt: in fixtures/",
                               "./debian/rules: tabs are syntax here"})
        EXPECT_NE(run.err.find(reason), std::string::npos) << reason << "\n" << run.err;
}

// YAML allows no tab in its indentation: asked for tabs, it keeps its spaces and says so; asked
// for spaces, it is converted as any file.
TEST(FileKinds, YamlNeverGetsTabsInItsIndentation) {
    TempFolder tree;
    ProcessSetup setup;
    setup.workingFolder = tree.path();
    const std::string yaml = "jobs:\n    build:\n        run: make\n";
    for (const char* name : {"ci.yml", "ci.yaml"})
        WriteFile(tree / name, yaml);
    WriteFile(tree / "a.c", "    int x;\n");
    WriteFile(tree / "tabbed.yml", "a:\n\tb: 1\n");
    const ProcessResult run = RunProcess(
        kProgram, {"-i", "--leading-only", "--to-tabs", "-w", "4", "--verbose", "."}, setup);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(tree / "ci.yml"), yaml);
    EXPECT_EQ(ReadFile(tree / "ci.yaml"), yaml);
    EXPECT_EQ(ReadFile(tree / "a.c"), "\tint x;\n");
    EXPECT_NE(run.err.find("./ci.yml: YAML allows no tab in indentation"), std::string::npos)
        << run.err;
    const ProcessResult back = RunProcess(
        kProgram, {"-i", "--leading-only", "--to-spaces", "-w", "4", "tabbed.yml"}, setup);
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(ReadFile(tree / "tabbed.yml"), "a:\n    b: 1\n");
}

// Named on the command line, test data is converted; a patch never is; --no-default-excludes
// takes them all.
TEST_F(ConvertFileKindsTest, NamedDataIsConvertedAndPatchesOnlyOnRequest) {
    const ProcessResult named = Run({"--check", "src/fixtures/expected.txt", "fix.patch"});
    EXPECT_EQ(named.exitCode, 1) << named.err;
    EXPECT_EQ(named.out, "src/fixtures/expected.txt\n");
    const ProcessResult all = Run({"--check", "--no-default-excludes", "."});
    EXPECT_EQ(all.exitCode, 1) << all.err;
    for (const char* name : {"./fix.patch", "./src/fixtures/expected.txt", "./debian/rules"})
        EXPECT_NE(all.out.find(name), std::string::npos) << name << "\n" << all.out;
}

// The project's own git attributes, one row of .gitattributes per kind: what switches a rule off
// wins over .editorconfig, the other whitespace classes apply where .editorconfig says nothing,
// and -whitespace, binary and linguist-generated files are not touched at all.
TEST(GitAttributes, TheProjectsAttributesChooseAndSwitchOffRules) {
    TempFolder tree;
    ProcessSetup setup;
    setup.workingFolder = tree.path();
    ASSERT_EQ(RunProcess("/usr/bin/git", {"init", "-q", "."}, setup).exitCode, 0);
    WriteFile(tree / ".gitattributes",
              "*.dat -whitespace\n*.bin binary\ngen/** linguist-generated\n"
              "spaces.c whitespace=tab-in-indent,blank-at-eol\n"
              "kept.c whitespace=-indent-with-non-tab\n"
              "tabs.c whitespace=indent-with-non-tab,tabwidth=4\n"
              "crlf.c eol=crlf\n"
              "blank.c whitespace=blank-at-eof\n");
    ASSERT_EQ(::mkdir((tree / "gen").c_str(), 0755), 0);
    const struct {
        const char* name;
        const char* before;
        const char* plain;         // after -i alone
        const char* editorConfig;  // after -i --editorconfig (indent_style = tab, width 8)
    } cases[] = {
        {"a.dat", "\tx  \n", "\tx  \n", "\tx  \n"},
        {"b.bin", "\tx  \n", "\tx  \n", "\tx  \n"},
        {"gen/g.c", "\tx  \n", "\tx  \n", "\tx  \n"},
        {"spaces.c", "\tx = 1;\t// y  \n", "    x = 1;\t// y\n", "\tx = 1;\t// y\n"},
        {"kept.c", "    x;\n", "    x;\n", "    x;\n"},
        {"tabs.c", "        x;\n", "\t\tx;\n", "\tx;\n"},
        {"crlf.c", "x;\n", "x;\r\n", "x;\r\n"},
        {"blank.c", "x;\n\n  \n", "x;\n", "x;\n"},
    };
    for (const bool editorConfig : {false, true}) {
        SCOPED_TRACE(editorConfig ? "--editorconfig" : "the command line's defaults");
        if (editorConfig)
            WriteFile(tree / ".editorconfig",
                      "root = true\n[*]\nindent_style = tab\nindent_size = 8\n");
        for (const auto& c : cases)
            WriteFile(tree / c.name, c.before);
        std::vector<std::string> arguments = {"-i", "-w", "4", "."};
        if (editorConfig)
            arguments = {"-i", "--editorconfig", "."};
        const ProcessResult run = RunProcess(kProgram, arguments, setup);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const auto& c : cases)
            EXPECT_EQ(ReadFile(tree / c.name), editorConfig ? c.editorConfig : c.plain) << c.name;
    }
    WriteFile(tree / "blank.c", "x;\n\n");
    const ProcessResult rows = RunProcess(kProgram, {"--check", "--format=gcc", "."}, setup);
    EXPECT_NE(rows.out.find("./blank.c:2:1: warning: blank line at the end of the file "
                            "[blank-at-eof]\n"),
              std::string::npos)
        << rows.out;
}

// Attributes come from every place git reads them, whichever folder is walked, each place alone
// in its own repository: a .gitattributes above the walked folder, one only in the index, the
// repository's info/attributes and a core.attributesFile; a file no rule names is converted.
TEST(GitAttributes, EveryPlaceGitReadsAttributesFromCounts) {
    const char* const places[] = {"above", "index", "info/attributes", "core.attributesFile"};
    for (const std::string place : places) {
        for (const char* walked : {"sub/deep", "."}) {
            SCOPED_TRACE(place + ", walking " + walked);
            TempFolder tree;
            ProcessSetup setup;
            setup.workingFolder = tree.path();
            const auto git = [&](const std::vector<std::string>& arguments) {
                return RunProcess("/usr/bin/git", arguments, setup).exitCode;
            };
            ASSERT_EQ(git({"init", "-q", "."}), 0);
            ASSERT_EQ(::mkdir((tree / "sub").c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((tree / "sub/deep").c_str(), 0755), 0);
            const std::string rule = "*.dat -whitespace\n";
            if (place == "above" || place == "index")
                WriteFile(tree / "sub/.gitattributes", rule);
            if (place == "index") {
                ASSERT_EQ(git({"add", "sub/.gitattributes"}), 0);
                ASSERT_EQ(::unlink((tree / "sub/.gitattributes").c_str()), 0);
            }
            if (place == "info/attributes")
                WriteFile(tree / ".git/info/attributes", rule);
            if (place == "core.attributesFile") {
                WriteFile(tree / ".git/elsewhere", rule);
                ASSERT_EQ(git({"config", "core.attributesFile", tree / ".git/elsewhere"}), 0);
            }
            WriteFile(tree / "sub/deep/kept.dat", "\tx  \n");
            WriteFile(tree / "sub/deep/changed.txt", "\tx  \n");
            const ProcessResult run = RunProcess(
                kProgram, {"-i", "--to-spaces", "-w", "4", "--trim-trailing", walked}, setup);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(ReadFile(tree / "sub/deep/kept.dat"), "\tx  \n");
            EXPECT_EQ(ReadFile(tree / "sub/deep/changed.txt"), "    x\n");
        }
    }
}

// --print-config shows each attribute that is specified, the files that can have given it, and
// what it makes of the file's rules; a file without attributes shows none.
TEST(GitAttributes, PrintConfigShowsEachAttributeAndWhereItCameFrom) {
    TempFolder tree;
    ProcessSetup setup;
    setup.workingFolder = tree.path();
    ASSERT_EQ(RunProcess("/usr/bin/git", {"init", "-q", "."}, setup).exitCode, 0);
    ASSERT_EQ(::mkdir((tree / "sub").c_str(), 0755), 0);
    WriteFile(tree / ".gitattributes",
              "*.c whitespace=tab-in-indent eol=crlf\n*.gen -text\n*.bin binary\n");
    WriteFile(tree / "sub/.gitattributes", "*.dat -whitespace\n*.c eol=lf\n");
    const struct {
        const char* name;
        std::vector<std::string> lines;  // in this order; none when empty
    } cases[] = {
        {"a.c",
         {"git attribute whitespace=tab-in-indent  (.gitattributes:1)\n",
          "git attribute eol=crlf  (.gitattributes:1)\n",
          "vyn-convert: git attributes: tab-in-indent, eol=crlf\n"}},
        {"sub/b.c",
         {"git attribute whitespace=tab-in-indent  (.gitattributes:1)\n",
          "git attribute eol=lf  (sub/.gitattributes:2)\n"}},
        {"sub/d.dat",
         {"git attribute -whitespace  (sub/.gitattributes:1)\n",
          "vyn-convert: git attribute -whitespace; left alone\n"}},
        {"x.gen", {"git attribute -text  (.gitattributes:2)\n"}},
        {"y.bin", {"git attribute -text  (.gitattributes:3)\n"}},
        {"plain.txt", {}},
    };
    for (const auto& c : cases) {
        WriteFile(tree / c.name, "x\n");
        const ProcessResult run = RunProcess(kProgram, {"--print-config", c.name}, setup);
        EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = run.out.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": " << line << run.out;
            at = found == std::string::npos ? at : found + line.size();
        }
        if (c.lines.empty()) {
            EXPECT_EQ(run.out.find("git attribute"), std::string::npos) << run.out;
        }
    }
}

// Under --editorconfig a file named to vyn-convert, or read from a list of names (as a pre-commit
// hook passes them), obeys the attributes as a walked one does; a generated file is kept out of
// a list as out of a walk, but converted when named on its own.
TEST(GitAttributes, NamedAndListedFilesObeyTheAttributesUnderEditorConfig) {
    TempFolder tree;
    ProcessSetup setup;
    setup.workingFolder = tree.path();
    ASSERT_EQ(RunProcess("/usr/bin/git", {"init", "-q", "."}, setup).exitCode, 0);
    WriteFile(tree / ".gitattributes", "*.dat -whitespace\n*.gen linguist-generated\n");
    WriteFile(tree / ".editorconfig",
              "root = true\n[*]\nindent_style = space\nindent_size = 4\n"
              "trim_trailing_whitespace = true\n");
    WriteFile(tree / "names", std::string("a.dat\0b.gen\0c.txt\0", 18));
    const struct {
        const char* name;
        bool keptWhenNamed, keptWhenListed;
    } cases[] = {{"a.dat", true, true}, {"b.gen", false, true}, {"c.txt", false, false}};
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "named");
        for (const auto& c : cases)
            WriteFile(tree / c.name, "\tx  \n");
        std::vector<std::string> arguments = {"-i", "--editorconfig"};
        if (listed)
            arguments.insert(arguments.end(), {"--files0-from", "names"});
        else
            arguments.insert(arguments.end(), {"a.dat", "b.gen", "c.txt"});
        const ProcessResult run = RunProcess(kProgram, arguments, setup);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const auto& c : cases) {
            const bool kept = listed ? c.keptWhenListed : c.keptWhenNamed;
            EXPECT_EQ(ReadFile(tree / c.name), kept ? "\tx  \n" : "    x\n") << c.name;
        }
    }
}

}  // namespace
