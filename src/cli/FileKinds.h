// What a file's name (and, for a name without an extension, its first line) says about how far
// vyn-convert may touch it: files where tabs are syntax (make files by any name, .gitmodules,
// tab-separated values), patches whose every byte is data, data that projects keep byte for byte
// by convention (test fixtures, snapshots, lock files, minified files, source maps), and Markdown,
// whose trailing spaces can be hard line breaks. Deciding only: what follows is the batch's
// business, and nothing here reads more than a file's first line.
#pragma once

#include <string>
#include <string_view>

namespace cli {

namespace file_kinds {

// Whether the file at `path` is a make file: by its name (Makefile*, makefile*, GNUmakefile*,
// *.mk*, *.mak*, *.make, *.am, config.mak*), by a first line that runs make ("#!/usr/bin/make
// -f", as debian/rules has) or by an Emacs or Vim mode line on it that says make.
bool IsMakeFile(std::string_view path, std::string_view firstLine);

// Where turning tabs into spaces, or spaces into tabs, in the indentation would change what the
// file means: make files, .gitmodules, *.tsv.
bool TabsAreSyntax(std::string_view path, std::string_view firstLine);

// Where a tab in the indentation is an error: YAML (*.yml, *.yaml), whose indentation is spaces.
bool TabsForbidden(std::string_view path);

// Whether the name alone can make a file a make file, so that its first line must be read:
// only names without an extension, where a shebang or a mode line is what tells.
bool FirstLineMatters(std::string_view path);

// *.patch and *.diff: context lines and their trailing blanks are data, never changed.
bool IsPatch(std::string_view path);

// Markdown (*.md, *.markdown, *.mdx), where two trailing spaces break a line.
bool IsMarkdown(std::string_view path);

// Why a walk passes over the file at `relative` (the path below the walked folder): a folder of
// test data on the way (testdata/, fixture/, fixtures/, __fixtures__/, __snapshots__/), a
// snapshot or a test's expected output (*.snap, *.expected, *.golden), a lock file, a minified
// file or a source map; empty when it is none of those.
std::string DataByConvention(std::string_view relative);

// The first `most` bytes of the file at `path` (fewer when it is shorter); empty when it cannot
// be read. Opens no link and nothing but a regular file.
std::string ReadStart(const std::string& path, std::size_t most);

// The first line of the file at `path` (at most a few hundred bytes, without its line end); empty
// when the file cannot be read. Opens no link and nothing but a regular file.
std::string ReadFirstLine(const std::string& path);

}  // namespace file_kinds

}  // namespace cli
