// The lines that begin inside a literal: which grammar a file gets, which lines each grammar's
// literals protect (a table over every language, line-end forms and broken syntax), how the
// protected lines go back into a converted text, and, for shell, Python, JavaScript, Perl and
// C++, the literal's value as the real interpreter or compiler sees it, before and after the
// engine converts the file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/LiteralLines.h"
#include "support/CliTestSupport.h"

using namespace cli;

using engine::ConversionOptions;
using namespace clitest;

namespace {

// Flattens each span into every line it covers, both ends included, in span order. For example,
// spans {1, 2} and {4, 4} give 1, 2, 4, and no spans give an empty list.
std::vector<std::size_t> Lines(const ProtectedLines& found) {
    std::vector<std::size_t> lines;
    for (const LineSpan& span : found.spans) {
        for (std::size_t line = span.first; line <= span.last; ++line)
            lines.push_back(line);
    }
    return lines;
}

// ---- Which grammar ----

struct LanguageCase {
    // Tried first by its extension, which is case-sensitive: x.C is C++ while x.c is C.
    const char* path;
    // The interpreter line as the file would begin. It may be empty, end in CR LF or not end at
    // all, and it is consulted only when the path's extension names no language.
    const char* firstLine;
    Language expected;
};

TEST(LiteralLanguage, ComesFromTheExtensionThenTheInterpreterLine) {
    const LanguageCase cases[] = {
        {"build.sh", "", Language::Shell},
        {"dir.v2/run.bash", "", Language::Shell},
        {"tools/deploy", "#!/bin/sh\n", Language::Shell},
        {"deploy", "#!/usr/bin/env bash\r\n", Language::Shell},
        {"deploy", "#! /bin/dash -e", Language::Shell},
        {"deploy", "#!/usr/bin/env -S bash -eu", Language::Shell},
        {"lib/Module.pm", "", Language::Perl},
        {"t/basic.t", "", Language::Perl},
        {"script", "#!/usr/bin/perl -w", Language::Perl},
        {"script", "#!/usr/bin/env LC_ALL=C perl5.36", Language::Perl},
        {"app.rb", "", Language::Ruby},
        {"script", "#!/usr/bin/env ruby", Language::Ruby},
        {"mod.py", "", Language::Python},
        {"script", "#!/usr/bin/python3.12", Language::Python},
        {"a.js", "", Language::JavaScript},
        {"a.mjs", "", Language::JavaScript},
        {"a.cjs", "", Language::JavaScript},
        {"a.jsx", "", Language::JavaScript},
        {"cli", "#!/usr/bin/env node", Language::JavaScript},
        {"a.ts", "", Language::TypeScript},
        {"a.tsx", "", Language::Tsx},
        {"main.go", "", Language::Go},
        {"x.c", "", Language::C},
        {"x.h", "", Language::Cpp},
        {"x.cc", "", Language::Cpp},
        {"x.CPP", "", Language::Cpp},
        {"x.C", "", Language::Cpp},
        {"x.hpp", "", Language::Cpp},
        {"x.cxx", "", Language::Cpp},
        {"lib.rs", "", Language::Rust},
        // The name wins over the first line; an unknown name with no interpreter has none.
        {"x.py", "#!/bin/sh", Language::Python},
        {"notes.txt", "", Language::None},
        {"Makefile", "#!/usr/bin/make -f", Language::None},
        {".bashrc", "", Language::None},
        {"script", "# just a comment", Language::None},
        {"script", "#!/usr/bin/env", Language::None},
        {"trailing.", "", Language::None},
    };
    // On failure, the message names the language that was actually returned, by calling
    // LanguageFor a second time with the same arguments.
    for (const LanguageCase& c : cases) {
        EXPECT_EQ(LanguageFor(c.path, c.firstLine), c.expected)
            << c.path << " / " << c.firstLine << " gave "
            << LanguageName(LanguageFor(c.path, c.firstLine));
    }
}

// ---- Which lines ----

struct LinesCase {
    // A label that appears only in failure messages, so a failing row can be found in the table.
    const char* what;
    Language language;
    std::string text;
    // Zero-based line numbers, counted as in the trailing comments of each text, in ascending
    // order because Lines lists spans as they come.
    std::vector<std::size_t> expected;
};

TEST(ProtectedLines, EachGrammarProtectsTheLinesThatBeginInsideItsLiterals) {
    const LinesCase cases[] = {
        {"shell heredocs, <<- with a quoted delimiter, a string",
         Language::Shell,
         "#!/bin/sh\n"              // 0
         "cat <<EOF\n"              // 1
         "    body  \n"             // 2
         "EOF\n"                    // 3
         "\techo \"a\n"             // 4
         "  b\"\n"                  // 5
         "cat <<-'END' | tr a b\n"  // 6
         "\t\ttabbed\n"             // 7
         "\tEND\n"                  // 8
         "\techo done\n",           // 9
         {2, 3, 5, 7, 8}},
        {"shell heredoc whose first body line is blank",
         Language::Shell,
         "cat <<EOF\n"  // 0
         "   \n"        // 1
         "  x\n"        // 2
         "EOF\n"        // 3
         "  echo\n",    // 4
         {1, 2, 3}},
        {"shell single-quoted and $'' strings",
         Language::Shell,
         "x='a\n"    // 0
         "  b'\n"    // 1
         "y=$'c\n"   // 2
         "\td'\n"    // 3
         "  z=1\n",  // 4
         {1, 3}},
        {"perl heredoc and q{} string",
         Language::Perl,
         "my $x = <<\"EOT\";\n"  // 0
         "  hello $y  \n"        // 1
         "EOT\n"                 // 2
         "\tmy $s = q{a\n"       // 3
         "    b};\n"             // 4
         "print $x;\n",          // 5
         {1, 2, 4}},
        {"perl indented heredoc",
         Language::Perl,
         "print <<~EOT;\n"  // 0
         "    a\n"          // 1
         "  EOT\n"          // 2
         "  print 1;\n",    // 3
         {1, 2}},
        {"perl heredoc whose line goes on into a string",
         Language::Perl,
         "print <<~EOT . \"x\n"  // 0
         "  y\";\n"              // 1
         "    a\n"               // 2
         "  EOT\n"               // 3
         "print 1;\n",           // 4
         {1, 2, 3}},
        {"perl data after __DATA__",
         Language::Perl,
         "print __LINE__;\n"        // 0
         "  print while <DATA>;\n"  // 1
         "__DATA__\n"               // 2
         "  a  \n"                  // 3
         "\tb\n",                   // 4
         {3, 4}},
        {"ruby data after __END__",
         Language::Ruby,
         "puts DATA.read\n"  // 0
         "__END__\n"         // 1
         "  a  \n"           // 2
         "\tb\n",            // 3
         {2, 3}},
        {"ruby squiggly heredoc and string",
         Language::Ruby,
         "x = <<~EOS\n"  // 0
         "    a  \n"     // 1
         "  b\n"         // 2
         "EOS\n"         // 3
         "y = \"p\n"     // 4
         "  q\"\n"       // 5
         "def f\n"       // 6
         "  1\n"         // 7
         "end\n",        // 8
         {1, 2, 3, 5}},
        {"ruby heredoc after code on its line",
         Language::Ruby,
         "y = <<-EOS.strip + \"p\"\n"  // 0
         "  c\n"                       // 1
         "  EOS\n"                     // 2
         "  z = 1\n",                  // 3
         {1, 2}},
        {"python triple-quoted strings, prefixed, and implicit concatenation",
         Language::Python,
         "def f():\n"         // 0
         "    s = \"\"\"a\n"  // 1
         "        b  \n"      // 2
         "    \"\"\"\n"       // 3
         "    t = (\"x\"\n"   // 4
         "         \"y\")\n"  // 5
         "    u = rb'''m\n"   // 6
         "\tn'''\n"           // 7
         "    v = f'''{s}\n"  // 8
         "  {t}  '''\n"       // 9
         "    return s\n",    // 10
         {2, 3, 7, 9}},
        {"javascript template and continued string",
         Language::JavaScript,
         "const a = `x\n"     // 0
         "  ${b}\n"           // 1
         "\ty`;\n"            // 2
         "const c = \"p\\\n"  // 3
         "  q\";\n"           // 4
         "\tf(a,\n"           // 5
         "\t  c);\n",         // 6
         {1, 2, 4}},
        {"typescript template",
         Language::TypeScript,
         "let s: string = `a\n"       // 0
         "    b`;\n"                  // 1
         "function g(x: string) {\n"  // 2
         "    return x;\n"            // 3
         "}\n",                       // 4
         {1}},
        {"tsx template inside an element",
         Language::Tsx,
         "const e = <div>\n"  // 0
         "  {`a\n"            // 1
         "    b`}\n"          // 2
         "</div>;\n",         // 3
         {2}},
        {"go raw string",
         Language::Go,
         "package main\n"  // 0
         "var a = `x\n"    // 1
         "\ty  `\n"        // 2
         "func f() {\n"    // 3
         "\treturn\n"      // 4
         "}\n",            // 5
         {2}},
        {"c continued strings, in code and in a macro; a continued macro without one",
         Language::C,
         "#define S \"a\\\n"        // 0
         "   b\"\n"                 // 1
         "#define M(x) do { \\\n"   // 2
         "   g(x); \\\n"            // 3
         "  } while (0)\n"          // 4
         "const char* t = \"p\\\n"  // 5
         "  q\";\n"                 // 6
         "const char* u = \"p\"\n"  // 7
         "   \"q\";\n",             // 8
         {1, 6}},
        {"c macro whose comment holds a quote",
         Language::C,
         "#define N 1 /* it's */ + \\\n"  // 0
         "    2\n",                       // 1
         {}},
        {"c++ raw string; in a macro, a digit separator is no character literal and a raw string "
         "holds its quotes",
         Language::Cpp,
         "auto r = R\"x(\n"          // 0
         "  c  \n"                   // 1
         ")x\";\n"                   // 2
         "int f() {\n"               // 3
         "  return 1;\n"             // 4
         "}\n"                       // 5
         "#define BIG 1'000 + \\\n"  // 6
         "    2\n"                   // 7
         "#define Q R\"(\")\" \\\n"  // 8
         "  \"x\"\n",                // 9
         {1, 2}},
        {"rust strings span lines as they are; raw string",
         Language::Rust,
         "fn main() {\n"        // 0
         "    let a = \"x\n"    // 1
         "       y\";\n"        // 2
         "    let b = r#\"p\n"  // 3
         "  q\"#;\n"            // 4
         "    let c = 1;\n"     // 5
         "}\n",                 // 6
         {2, 4}},
        {"lines end at CR LF and at a lone CR",
         Language::Python,
         "s = '''a\r\n"  // 0
         "  b\r"         // 1
         "  c'''\n"      // 2
         "x = 1\r\n"     // 3
         "  \r",         // 4
         {1, 2}},
        {"a text with a syntax error still gives its literals",
         Language::Python,
         "def (:\n"      // 0
         "  s = '''a\n"  // 1
         "  b'''\n"      // 2
         "  )) ]\n",     // 3
         {2}},
        {"a heredoc that runs to the end of the text",
         Language::Shell,
         "x=1\n"        // 0
         "cat <<EOF\n"  // 1
         "  a\n"        // 2
         "  b",         // 3
         {2, 3}},
        {"one-line literals protect nothing", Language::Shell, "echo \"a  b\"\n  cat <<<'x'\n", {}},
        {"no grammar: nothing", Language::None, "x = \"\"\"a\n  b\"\"\"\n", {}},
        {"an empty text", Language::Cpp, "", {}},
    };
    // Each row checks three things: that no problem is reported, that the flattened lines match,
    // and that Count equals the number of lines. Count therefore counts lines, not spans.
    for (const LinesCase& c : cases) {
        const ProtectedLines found = FindProtectedLines(c.language, c.text);
        EXPECT_EQ(found.problem, "") << c.what;
        EXPECT_EQ(Lines(found), c.expected) << c.what;
        EXPECT_EQ(found.Count(), c.expected.size()) << c.what;
    }
}

TEST(ProtectedLines, SpansComeSortedAndMerged) {
    // Two heredocs one after the other, then a string: one span, then another.
    const std::string text =
        "cat <<A\n"  // 0
        "a\n"        // 1
        "A\n"        // 2
        "cat <<B\n"  // 3
        "b\n"        // 4
        "B\n"        // 5
        "x='\n"      // 6
        "'\n";       // 7
    const ProtectedLines found = FindProtectedLines(Language::Shell, text);
    EXPECT_EQ(found.spans, (std::vector<LineSpan>{{1, 2}, {4, 5}, {7, 7}}));
}

TEST(ProtectedLines, EveryLiteralOfALargeFileIsFound) {
    std::string text;
    const int kFunctions = 20000;
    for (int i = 0; i < kFunctions; ++i) {
        text += "def f" + std::to_string(i) + "():\n    return '''a\n\tb'''\n";
    }
    const ProtectedLines found = FindProtectedLines(Language::Python, text);
    ASSERT_EQ(found.spans.size(), static_cast<std::size_t>(kFunctions));
    EXPECT_EQ(found.spans.back(), (LineSpan{3 * kFunctions - 1, 3 * kFunctions - 1}));
}

TEST(ProtectedLines, AnyNumberOfSiblingNodesIsParsedSafely) {
    // 65536 comment lines in a row make one node with that many children, more than the parser
    // runtime of Debian 12 can count: it then frees memory it never allocated.
    std::string text;
    const std::size_t kComments = 70000;
    for (std::size_t i = 0; i < kComments; ++i)
        text += "# note\n";
    text += "s = \'\'\'a\n  b\'\'\'\n";
    const ProtectedLines found = FindProtectedLines(Language::Python, text);
    EXPECT_EQ(found.problem, "");
    EXPECT_EQ(found.spans, (std::vector<LineSpan>{{kComments + 1, kComments + 1}}));
}

// The size is exactly 2^32, the smallest size that should be refused. The span list must stay
// empty along with the problem message.
TEST(ProtectedLines, ATextOf4GiBOrMoreIsRefused) {
    // The parser counts bytes in 32 bits; the text is refused by its size before any byte is read.
    const char byte = 'x';
    const std::string_view huge(&byte, std::size_t{1} << 32);
    const ProtectedLines found = FindProtectedLines(Language::Python, huge);
    EXPECT_EQ(found.problem, "too large to find its literals (4 GiB or more)");
    EXPECT_TRUE(found.spans.empty());
}

// ---- Putting them back ----

struct KeepCase {
    // A label that appears only in failure messages.
    const char* what;
    std::string source, converted;
    std::vector<LineSpan> spans;
    std::string expected;
    // kept counts protected lines that were put back from the source. undone counts those among
    // them whose converted line differed from the source's. An unchanged line is kept but not
    // undone, and a span past the end adds to neither.
    std::size_t kept, undone;
};

TEST(KeepProtectedLines, ProtectedLinesComeFromTheSource) {
    const KeepCase cases[] = {
        {"the protected line only",
         "a\n  b\n  c\n",
         "a\n\tb\n\tc\n",
         {{1, 1}},
         "a\n  b\n\tc\n",
         1,
         1},
        {"its line end too, and the opening line's",
         "x\r\n  y\r\nz\r\n",
         "x\n\ty\nz\n",
         {{1, 1}},
         "x\r\n  y\r\nz\n",
         1,
         1},
        {"the opening line's content is converted",
         "\tcat <<EOF  \n  b\nEOF\n\tx\n",
         "    cat <<EOF\r\n\tb\r\nEOF\r\n    x\r\n",
         {{1, 2}},
         "    cat <<EOF\n  b\nEOF\n    x\r\n",
         2,
         2},
        {"lone CR lines", "a\r  b\r  c\r", "a\r\tb\r\tc\r", {{2, 2}}, "a\r\tb\r  c\r", 1, 1},
        {"an unchanged protected line counts as kept, not undone",
         "a\n  b\n",
         "a\n  b\n",
         {{1, 1}},
         "a\n  b\n",
         1,
         0},
        {"a final line end added after the text stays",
         "a\n  b",
         "a\n\tb\n",
         {{1, 1}},
         "a\n  b\n",
         1,
         1},
        {"a final CR LF added after an unchanged line",
         "a\n  b",
         "a\n  b\r\n",
         {{1, 1}},
         "a\n  b\r\n",
         1,
         0},
        {"a last line of blanks trimmed away comes back",
         "a\n   ",
         "a\n",
         {{1, 1}},
         "a\n   ",
         1,
         1},
        {"a last line of blanks trimmed away, not protected",
         "a\n  b\n   ",
         "a\n\tb\n",
         {{1, 1}},
         "a\n  b\n",
         1,
         1},
        {"blank lines dropped at the end: the protected ones come back",
         "a\n  b\n\n  \n\n",
         "a\n\tb\n",
         {{2, 3}},
         "a\n\tb\n\n  \n",
         2,
         2},
        {"spans past the end are passed over",
         "a\n\tb\n",
         "a\n    b\n",
         {{5, 9}},
         "a\n    b\n",
         0,
         0},
        {"no spans: the converted text", "a\n  b\n", "a\n\tb\n", {}, "a\n\tb\n", 0, 0},
        {"several spans",
         "0\n 1\n 2\n 3\n 4\n",
         "0\n\t1\n\t2\n\t3\n\t4\n",
         {{1, 1}, {3, 4}},
         "0\n 1\n\t2\n 3\n 4\n",
         3,
         3},
    };
    // Each row checks that no problem is reported, the resulting text, and both counts.
    for (const KeepCase& c : cases) {
        const KeptLines kept = KeepProtectedLines(c.source, c.converted, c.spans);
        EXPECT_EQ(kept.problem, "") << c.what;
        EXPECT_EQ(kept.text, c.expected) << c.what;
        EXPECT_EQ(kept.kept, c.kept) << c.what;
        EXPECT_EQ(kept.undone, c.undone) << c.what;
    }
}

// When the two texts have different line counts, the result is the source unchanged, with a
// problem that names both counts. The message reports the converted count first: "1 lines for 2".
// The case with more converted lines checks only that some problem is set.
TEST(KeepProtectedLines, TextsThatDoNotPairLineForLineLeaveTheSource) {
    const KeptLines fewer = KeepProtectedLines("a\nb\n", "a\n", {{0, 0}});
    EXPECT_EQ(fewer.text, "a\nb\n");
    EXPECT_EQ(fewer.problem,
              "the conversion gave 1 lines for 2, so the lines inside literals "
              "cannot be put back");
    const KeptLines more = KeepProtectedLines("a\n", "a\nb\n", {{0, 0}});
    EXPECT_EQ(more.text, "a\n");
    EXPECT_NE(more.problem, "");
}

// ---- The literal's value, before and after a conversion ----

std::string Program(const std::string& name) {
    // A name containing a slash is used as given, the way the compiled C++ fixture is run by its
    // path.
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to /usr/bin and then /bin.
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    // The loop runs while at is at most the size, so an empty entry after a final colon is tried
    // too. An empty entry yields "/" + name.
    for (std::size_t at = 0; at <= rest.size();) {
        // When no colon remains, find gives npos, and the min clamps it to the end so the last
        // entry is taken whole. For PATH "/a:/b", this tries "/a/name" and then "/b/name".
        const std::size_t colon = std::min(rest.find(':', at), rest.size());
        const std::string candidate = rest.substr(at, colon - at) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // After the last entry, colon equals the size, so at passes the size and the loop ends.
        at = colon + 1;
    }
    // This is a non-fatal failure: the test goes on with a path that will not run, so the value
    // comparisons then fail too.
    ADD_FAILURE() << name << " is not installed (scripts/install-deps.sh installs it)";
    return "/nonexistent/" + name;
}

struct Outcome {
    // Compared by the LiteralValues tests against the source's value, which it must match.
    std::string converted;  // the engine's text with the protected lines put back
    // Must print a value different from the source's, which shows that the conversion really
    // touched the literal lines.
    std::string raw;        // the engine's text as it is
};

// Finds the protected lines, converts the whole text with the engine, and puts the source's
// protected lines back. Each EXPECT is non-fatal, so a fixture with no literal lines, or with
// literal lines the engine leaves alone, is reported while both texts are still returned for the
// value checks.
Outcome Convert(Language language, const std::string& source, const ConversionOptions& options) {
    const ProtectedLines found = FindProtectedLines(language, source);
    EXPECT_EQ(found.problem, "");
    EXPECT_GT(found.Count(), 0u);
    const std::string raw = Converted(source, options);
    const KeptLines kept = KeepProtectedLines(source, raw, found.spans);
    EXPECT_EQ(kept.problem, "");
    EXPECT_GT(kept.undone, 0u) << "the fixture's literal lines would not have changed";
    return {kept.text, raw};
}

// Runs `program arguments...` in `folder`: what it printed, and how it failed if it did.
std::string Printed(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& folder) {
    // On a zero exit code, this returns standard output alone. Otherwise it appends a bracketed
    // note with the program, the exit code and standard error, so a failure shows up inside the
    // value comparison that follows.
    ProcessSetup setup;
    setup.workingFolder = folder;
    const ProcessResult result = RunProcess(Program(program), arguments, setup);
    if (result.exitCode == 0)
        return result.out;
    return result.out + "\n[" + program + " failed with " + std::to_string(result.exitCode) + "] " +
           result.err;
}

// The value each fixture prints from its file, for the source, the converted text with its
// literal lines kept, and the engine's text as it is (which must print something else, or the
// fixture proves nothing).
struct Values {
    // What the same runner prints for the source, the text with its literal lines kept, and the
    // engine's text as it is.
    std::string source, kept, raw;
};

// Runs the one runner three times, in the order source, kept, raw. The runner reuses one file name
// in one folder for all three.
template <typename Run>
Values ValuesOf(const std::string& source, const Outcome& outcome, Run run) {
    return {run(source), run(outcome.converted), run(outcome.raw)};
}

// <<- strips leading tabs from a heredoc's body, so the body's tabs must stay tabs: turned into
// spaces, they would show in the output. The quoted RAW delimiter keeps $HOME unexpanded, and the
// double-quoted printf argument keeps its tab and trailing blanks.
TEST(LiteralValues, ShellHeredocsAndStringsSurviveTabsToSpaces) {
    const std::string source =
        "#!/bin/sh\n"
        "if true; then\n"
        "\tcat <<-EOF\n"
        "\t\tkeep\t \n"
        "\t    two\n"
        "\tEOF\n"
        "\tprintf '[%s]' \"a\n"
        "\tb  \"\n"
        "\tcat <<'RAW'\n"
        "\t  $HOME\t\n"
        "RAW\n"
        "fi\n";
    // As the expected text shows, each leading tab on a code line becomes four spaces.
    const Outcome outcome = Convert(Language::Shell, source, Expand(4));
    // Code lines are converted; the heredoc and string lines are the source's.
    EXPECT_EQ(outcome.converted,
              "#!/bin/sh\n"
              "if true; then\n"
              "    cat <<-EOF\n"
              "\t\tkeep\t \n"
              "\t    two\n"
              "\tEOF\n"
              "    printf '[%s]' \"a\n"
              "\tb  \"\n"
              "    cat <<'RAW'\n"
              "\t  $HOME\t\n"
              "RAW\n"
              "fi\n");
    TempFolder folder;
    const Values values = ValuesOf(source, outcome, [&](const std::string& text) {
        WriteFile(folder / "script.sh", text);
        return Printed("sh", {"script.sh"}, folder.path());
    });
    // The first two lines are the <<- body with its leading tabs removed. Then comes the bracketed
    // string with its tab and trailing blanks, then the RAW body untouched.
    EXPECT_EQ(values.source, "keep\t \n    two\n[a\n\tb  ]\t  $HOME\t\n");
    EXPECT_EQ(values.kept, values.source);
    EXPECT_NE(values.raw, values.source);
}

// Converting eight spaces to two tabs and cutting trailing blanks would change each triple-quoted
// value. That includes the raw string, and the f-string's second line after {1 + 1} is evaluated.
TEST(LiteralValues, PythonStringsSurviveSpacesToTabsWithTrailingBlanksCut) {
    const std::string source =
        "def f():\n"
        "        return 1\n"
        "TEXT = \"\"\"first\n"
        "    indented    \n"
        "        eight\n"
        "\"\"\"\n"
        "RAW = r'''a\n"
        "        b'''\n"
        "FMT = f\"\"\"{1 + 1}\n"
        "        c  \"\"\"\n"
        "VALUE = (TEXT, RAW, FMT, f())\n";
    const Outcome outcome = Convert(Language::Python, source, Compress(4, true));
    // Shows that code lines were converted: eight leading spaces became two tabs.
    EXPECT_NE(outcome.converted.find("\n\t\treturn 1\n"), std::string::npos) << outcome.converted;
    TempFolder folder;
    const Values values = ValuesOf(source, outcome, [&](const std::string& text) {
        WriteFile(folder / "fixture.py", text);
        // -B keeps python3 from writing bytecode into the folder. repr shows every blank and
        // newline in the values.
        return Printed("python3",
                       {"-B", "-c", "import sys, fixture; sys.stdout.write(repr(fixture.VALUE))"},
                       folder.path());
    });
    // The trailing blanks and eight-space indents inside each literal survive in the values. f()
    // returns 1.
    EXPECT_EQ(values.source,
              "('first\\n    indented    \\n        eight\\n', 'a\\n        b', '2\\n        c  ', "
              "1)");
    EXPECT_EQ(values.kept, values.source);
    EXPECT_NE(values.raw, values.source);
}

// A template literal's later lines are protected. So is the line after a backslash-newline inside
// a quoted string: the continuation joins the lines, which makes the tab that opens the next line
// part of the value "p\tq".
TEST(LiteralValues, JavaScriptTemplatesSurviveTabsToSpaces) {
    const std::string source =
        "function f(n) {\n"
        "\treturn `line\n"
        "\tindented\t\n"
        "  ${n}\ttwo  `;\n"
        "}\n"
        "const s = 'p\\\n"
        "\tq';\n"
        "process.stdout.write(JSON.stringify([f(1), s]));\n";
    const Outcome outcome = Convert(Language::JavaScript, source, Expand(2));
    // Shows that the code line's leading tab became two spaces.
    EXPECT_NE(outcome.converted.find("\n  return `line\n"), std::string::npos) << outcome.converted;
    TempFolder folder;
    const Values values = ValuesOf(source, outcome, [&](const std::string& text) {
        WriteFile(folder / "template.js", text);
        return Printed("node", {"template.js"}, folder.path());
    });
    EXPECT_EQ(values.source, "[\"line\\n\\tindented\\t\\n  1\\ttwo  \",\"p\\tq\"]");
    EXPECT_EQ(values.kept, values.source);
    EXPECT_NE(values.raw, values.source);
}

// A double-quoted heredoc keeps its body's indentation and trailing blanks, and the q{} string
// keeps the eight spaces on its second line. Both would change if converted to tabs.
TEST(LiteralValues, PerlHeredocsSurviveSpacesToTabs) {
    const std::string source =
        "sub f {\n"
        "        print <<\"EOT\";\n"
        "        one  \n"
        "    two\n"
        "EOT\n"
        "        print q{a\n"
        "        b};\n"
        "}\n"
        "f();\n";
    const Outcome outcome = Convert(Language::Perl, source, Compress(4, true));
    EXPECT_NE(outcome.converted.find("\n\t\tprint <<\"EOT\";\n"), std::string::npos)
        << outcome.converted;
    TempFolder folder;
    const Values values = ValuesOf(source, outcome, [&](const std::string& text) {
        WriteFile(folder / "fixture.pl", text);
        return Printed("perl", {"fixture.pl"}, folder.path());
    });
    // print q{...} adds no newline, so the output ends at "b".
    EXPECT_EQ(values.source, "        one  \n    two\na\n        b");
    EXPECT_EQ(values.kept, values.source);
    EXPECT_NE(values.raw, values.source);
}

// Inside a raw string and after a backslash-newline in an ordinary string, whether in code or in a
// macro, a line's leading spaces are part of the value. "a\" followed by "        b" gives "a
// b".
TEST(LiteralValues, CppRawAndContinuedStringsSurviveSpacesToTabs) {
    const std::string source =
        "#include <cstdio>\n"
        "#define GREETING \"hello\\\n"
        "        world  \"\n"
        "int main() {\n"
        "        const char* raw = R\"(first\n"
        "        second   \n"
        ")\";\n"
        "        const char* cont = \"a\\\n"
        "        b\";\n"
        "        std::printf(\"[%s][%s][%s]\", raw, cont, GREETING);\n"
        "}\n";
    const Outcome outcome = Convert(Language::Cpp, source, Compress(4, true));
    EXPECT_NE(outcome.converted.find("\n\t\tconst char* raw"), std::string::npos)
        << outcome.converted;
    TempFolder folder;
    const Values values = ValuesOf(source, outcome, [&](const std::string& text) {
        WriteFile(folder / "fixture.cpp", text);
        // The build's own output is not checked; only the run of the built program is compared.
        Printed("c++", {"-std=c++17", "-w", "-o", "fixture", "fixture.cpp"}, folder.path());
        // The path contains a slash, so Program uses it as given instead of searching PATH.
        return Printed(folder / "fixture", {}, folder.path());
    });
    // The continued strings keep the eight spaces that open their second lines, and GREETING keeps
    // its trailing blanks.
    EXPECT_EQ(values.source, "[first\n        second   \n][a        b][hello        world  ]");
    EXPECT_EQ(values.kept, values.source);
    EXPECT_NE(values.raw, values.source);
}

}  // namespace
