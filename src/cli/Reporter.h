// Every word vyn-convert prints: the messages, warnings and summary on standard error, the
// progress line, --check's rows in each format (and the documents that some formats make of
// them) and the file headers of --diff. A file may be
// named any bytes, so every name goes through here and each output quotes it its own way: no
// control byte reaches a terminal or a CI log raw, and each name can be read back exactly
// (`-z` alone writes names raw, for programs that split on zero bytes). What a row says of a
// line (its Finding), which files changed, and writing the lines in the files' order are left
// to Findings, the batch and OrderedOutput.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Findings.h"

namespace cli {

// --- Names, as each output quotes them ---

// Standard error: as it is when a shell reads it as one word as it stands, else quoted the way
// GNU tools quote it ('a b', 'a'$'\n''b'). Valid UTF-8 letters stay as they are.
std::string QuotedName(std::string_view name);

// A word of the suggested command, for a POSIX shell: as QuotedName, but a word that starts
// with '-' or holds any byte outside plain ASCII is quoted too.
std::string ShellQuoted(std::string_view word);

// --format=names and gcc rows: as it is, unless it holds a control character or bytes that are
// not UTF-8; then as QuotedName.
std::string RowName(std::string_view name);

// --format=github: '%', CR and LF (and other control bytes) as %XX; in a property (file=...)
// also ':' and ','.
std::string GithubEscaped(std::string_view text, bool property);

// A JSON string, always valid UTF-8: bytes that are not UTF-8 become U+FFFD, control
// characters \uXXXX.
std::string JsonString(std::string_view text);

bool IsValidUtf8(std::string_view text);
std::string Base64(std::string_view bytes);

// "a/PATH" or "b/PATH" as git writes it in a diff header: in double quotes with C escapes when
// it holds a control character, '"', '\' or a byte from 0x80.
std::string GitQuotedPath(std::string_view path);

// Lines of free text (what --print-config shows, which names project files): each line's
// control characters and bytes that are not UTF-8 as C escapes; the line feeds stay.
std::string VisibleLines(std::string_view text);

// --- Standard output ---

// A file's name as the rows of `format` (not Names) write it, worked out once for all its rows
// (for json: the "path" value, and "path_bytes" with it when the name is not UTF-8; for sarif:
// the "uri" value; for codeclimate: the name's part of the fingerprint, 16 hex digits, then the
// "path" value; for checkstyle nothing, as FileOpening names the file).
std::string RowPath(FindingFormat format, const std::string& path);
// One --check row in `format` (not Names) for the file RowPath gave `rowPath`: a line ending in a
// line feed, or for sarif and codeclimate an item of the run's JSON array, opening with
// ItemSeparator. `before` and `after` are the line with its line end before and after the
// conversion: sarif's fix gives `after`, codeclimate's fingerprint holds `before`.
std::string FormatFinding(FindingFormat format, const std::string& rowPath, const Finding& finding,
                          std::string_view before = {}, std::string_view after = {});
// FormatFinding's row appended to `out` (a gcc row built in place, as a file that changes
// throughout has a row for most of its lines).
void AppendFinding(std::string& out, FindingFormat format, const std::string& rowPath,
                   const Finding& finding, std::string_view before = {},
                   std::string_view after = {});

// The formats that write one document for the run: what comes before the first row and after the
// last (nothing for the others). The run's end is written once, when the run ends, with no rows
// as well; a run ended by a signal leaves the document unfinished, as it leaves the summary out.
std::string ReportOpening(FindingFormat format);
std::string ReportClosing(FindingFormat format);
// What each item of the document's one list opens with, and that its first item goes without
// (OrderedOutput drops it); 0 for the formats whose rows are lines.
char ItemSeparator(FindingFormat format);
// What comes before a file's first row and after its last, when it has any: checkstyle's <file>
// element around its <error> elements.
std::string FileOpening(FindingFormat format, const std::string& path);
std::string FileClosing(FindingFormat format);

// The path as a relative URI reference: every byte but the unreserved ones and '/' as %XX (a
// name that is not UTF-8 keeps its exact bytes), and a leading "//" as "/.//" so that it is not
// read as a host.
std::string UriReference(std::string_view path);
// Text as an XML 1.0 attribute value in double quotes: the markup characters as entities; tab,
// LF, CR and the other control characters XML allows as character references; what XML 1.0
// cannot hold at all (other C0 controls, U+FFFE, U+FFFF, bytes that are not UTF-8) as U+FFFD.
std::string XmlAttribute(std::string_view text);
// 64-bit FNV-1a, to tell findings apart (not to stand against someone forging them).
std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325u);

// One --check --format=names row: raw and ending in a zero byte under -z, else RowName.
std::string NameRow(const std::string& name, bool nulSeparated);

// The lines that open one file's diff: "diff --git", "---" and "+++".
std::string DiffHeader(const std::string& path);

// --- Standard error (lines without their line feed) ---

// `error` is "<QuotedName>: <reason>"; a control byte that still hides in it (a reason that
// names a project file) is escaped.
std::string ErrorLine(const std::string& error);
// What --verbose tells of one file.
std::string FileSaidLine(const std::string& name, const std::string& said);
// --verbose -i: the file was replaced; `links` names it had (the others keep the old text).
std::string ConvertedLine(const std::string& name, unsigned long links);
std::string OutputFailedLine(int error);
// The usage error (the wrong argument in it as given, control characters escaped) and the hint,
// each line with its line feed.
std::string UsageErrorText(const std::string& usageError);
std::string OverrideWarningLine(const std::string& overriding);
std::string LeftAloneLine(std::size_t count, std::size_t total, bool verbose);
// Every file was left alone for want of a matching .editorconfig section.
std::string NoRulesAnywhereLine(std::size_t total);
// Lines that break max_line_length or charset's UTF-8, which no conversion fixes.
std::string UnfixableLine(std::size_t files, std::uint64_t lines);
std::string NotTextLine(std::size_t count, bool verbose);
std::string ProgressText(std::size_t done, std::size_t total, std::uint64_t bytesRead);

// What became of one file: unchanged, or would change and can (a regular file) or cannot
// (standard input, a pipe, a device) be rewritten in place.
using FileChange = unsigned char;
constexpr FileChange kUnchanged = 0, kRewritable = 1, kNotRewritable = 2;

// The line --check and --diff end with: how many files of how many would change, in how many
// lines, and the command that makes the change. `changed` holds a FileChange for each of
// line.files.
std::string FixSummary(const CommandLine& line, const std::vector<FileChange>& changed,
                       std::uint64_t changedLines);

// The options of `line` that steer the conversion, as vyn-convert reads them back; with
// --editorconfig every conversion option given is kept, as each one overrides the project.
std::vector<std::string> ConversionArguments(const CommandLine& line);

}  // namespace cli
