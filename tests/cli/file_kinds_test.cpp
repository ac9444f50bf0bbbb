// The kinds of file whose whitespace is part of what they mean, told by name and first line: make
// files by any name (tabs are syntax), data by convention, patches and Markdown. The real binary
// on a tree holding one file of each kind is convert_file_kinds_test's.
#include <gtest/gtest.h>

#include <string>

#include "cli/FileKinds.h"

using namespace cli;

namespace {

// Every row is checked against both IsMakeFile and TabsAreSyntax, which must agree on it. The path
// alone decides most rows; for debian/rules and build-rules the first line decides, so "#!/bin/sh"
// makes debian/rules no make file.
TEST(FileKinds, MakeFilesByAnyName) {
    const struct {
        const char* path;
        const char* firstLine;
        bool make;
    } cases[] = {
        {"Makefile", "", true},
        {"sub/Makefile.am", "", true},
        {"Makefile.in", "", true},
        {"makefile.local", "", true},
        {"GNUmakefile", "", true},
        {"rules.mk", "", true},
        {"rules.mk.in", "", true},
        {"build.mak", "", true},
        {"config.mak.uname", "", true},
        {"tools.make", "", true},
        {"lib/Makefile.am", "", true},
        {"debian/rules", "#!/usr/bin/make -f", true},
        {"debian/rules", "#! /usr/bin/env make -f", true},
        {"build-rules", "# -*- makefile -*-", true},
        {"build-rules", "# vim: set ft=make:", true},
        {"debian/rules", "#!/bin/sh", false},
        {"maketool.c", "", false},
        {"src/make.c", "", false},
        {"remake", "", false},
        {"notes.txt", "# this runs make", false},
        {"x.amd", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " | " + c.firstLine);
        // Names that only contain "make", such as maketool.c, remake and x.amd, must not count as
        // make files.
        EXPECT_EQ(file_kinds::IsMakeFile(c.path, c.firstLine), c.make);
        EXPECT_EQ(file_kinds::TabsAreSyntax(c.path, c.firstLine), c.make);
    }
    // TabsAreSyntax covers more than make files: .gitmodules and .tsv data also hold tabs that
    // carry meaning.
    EXPECT_TRUE(file_kinds::TabsAreSyntax(".gitmodules", ""));
    EXPECT_TRUE(file_kinds::TabsAreSyntax("data/table.tsv", ""));
    // Only a name without an extension makes its first line worth reading.
    EXPECT_TRUE(file_kinds::FirstLineMatters("debian/rules"));
    EXPECT_FALSE(file_kinds::FirstLineMatters("src/a.c"));
    // Makefile has no extension, yet its first line is expected not to matter.
    EXPECT_FALSE(file_kinds::FirstLineMatters("Makefile"));
}

// A folder counts only as a whole path component: "fixtures/a.c" is data, while "myfixtures/a.c"
// and "src/fixtures.c" are not. Lock files, go.sum, minified files and source maps are data by
// name, and package.json and lock.yaml are not.
TEST(FileKinds, DataByConventionPatchesAndMarkdown) {
    const struct {
        const char* relative;
        bool data;
    } cases[] = {
        {"test/fixtures/a.txt", true},
        {"fixtures/a.c", true},
        {"pkg/testdata/x.go", true},
        {"src/__snapshots__/a.js", true},
        {"src/__fixtures__/b.json", true},
        {"fixture/space.js", true},
        {"tests/test_parse.expected", true},
        {"testdata/a.golden", true},
        {"ui/App.test.js.snap", true},
        {"package-lock.json", true},
        {"sub/yarn.lock", true},
        {"Cargo.lock", true},
        {"go.sum", true},
        {"dist/app.min.js", true},
        {"dist/app.min.css", true},
        {"dist/app.js.map", true},
        {"src/fixtures.c", false},
        {"myfixtures/a.c", false},
        {"src/testdata.go", false},
        {"package.json", false},
        {"src/map.c", false},
        {"lock.yaml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        // DataByConvention returns a string, and any non-empty result counts as data. Its wording
        // is not checked.
        EXPECT_EQ(!file_kinds::DataByConvention(c.relative).empty(), c.data);
    }
    // The extension decides, so a file merely named patch.c is no patch.
    EXPECT_TRUE(file_kinds::IsPatch("fix.patch"));
    EXPECT_TRUE(file_kinds::IsPatch("debian/patches/01.diff"));
    EXPECT_FALSE(file_kinds::IsPatch("patch.c"));
    // .md, .markdown and .mdx are Markdown, while md.c is not.
    EXPECT_TRUE(file_kinds::IsMarkdown("README.md"));
    EXPECT_TRUE(file_kinds::IsMarkdown("docs/a.markdown"));
    EXPECT_TRUE(file_kinds::IsMarkdown("page.mdx"));
    EXPECT_FALSE(file_kinds::IsMarkdown("md.c"));
}

}  // namespace
