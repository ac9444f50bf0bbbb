// The EditorConfig project's own conformance cases (editorconfig-core-test: its glob, parser,
// property and file tree cases), restated as a table: each case's .editorconfig files, written
// where the suite keeps them, the file asked about and the settings the suite expects. The
// answer must equal the suite's and libeditorconfig's, except in the cases listed with the
// answer both vyn-convert and libeditorconfig give, where the suite expects a later reading of
// the format than the installed libeditorconfig's. Not restated: the suite's command-line cases
// (options of its own program) and the one case that asks for the reading of version 0.8.0.
#include <editorconfig/editorconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli/EditorConfigResolver.h"
#include "support/CliTestSupport.h"

using namespace cli;
using namespace clitest;

namespace {

// Lengths for the limits cases: a 1024-character key and a 4096-character value. The limits
// config's third section, "{test3," plus 1016 'a' plus "}", is 7 + 1016 + 1 = 1024 characters, so
// all three limits cases sit at the same 1024 or 4096 sizes.
const std::string kLongKey(1024, 'a'), kLongValue(4096, 'a');

// The suite's .editorconfig files by the name its cases give them, each with the folder (below
// the case's tree) it sits in.
const std::map<std::string, std::map<std::string, std::string>> kConfigs = {
    {"limits",
     {{"", "root = true\n\n[test1]\n" + kLongKey + "=v1024\n\n[test2]\nk4096=" + kLongValue +
               "\n\n[{test3," + std::string(1016, 'a') + "}]\nk1024=v1024\n"}}},
    {"braces",
     {{"",
       "; test { and }\n"
       "\n"
       "root=true\n"
       "\n"
       "; word choice\n"
       "[*.{py,js,html}]\n"
       "choice=true\n"
       "\n"
       "; single choice\n"
       "[{single}.b]\n"
       "choice=single\n"
       "\n"
       "; empty choice\n"
       "[{}.c]\n"
       "empty=all\n"
       "\n"
       "; choice with empty word\n"
       "[a{b,c,}.d]\n"
       "empty=word\n"
       "\n"
       "; choice with empty words\n"
       "[a{,b,,c,}.e]\n"
       "empty=words\n"
       "\n"
       "; no closing brace\n"
       "[{.f]\n"
       "closing=false\n"
       "\n"
       "; nested braces\n"
       "[{word,{also},this}.g]\n"
       "nested=true\n"
       "\n"
       "; nested braces, adjacent at start\n"
       "[{{a,b},c}.k]\n"
       "nested_start=true\n"
       "\n"
       "; nested braces, adjacent at end\n"
       "[{a,{b,c}}.l]\n"
       "nested_end=true\n"
       "\n"
       "; closing inside beginning\n"
       "[{},b}.h]\n"
       "closing=inside\n"
       "\n"
       "; opening inside beginning\n"
       "[{{,b,c{d}.i]\n"
       "unmatched=true\n"
       "\n"
       "; escaped comma\n"
       "[{a\\,b,cd}.txt]\n"
       "comma=yes\n"
       "\n"
       "; escaped closing brace\n"
       "[{e,\\},f}.txt]\n"
       "closing=yes\n"
       "\n"
       "; escaped backslash\n"
       "[{g,\\\\,i}.txt]\n"
       "backslash=yes\n"
       "\n"
       "; patterns nested in braces\n"
       "[{some,a{*c,b}[ef]}.j]\n"
       "patterns=nested\n"
       "\n"
       "; numeric braces\n"
       "[{3..120}]\n"
       "number=true\n"
       "\n"
       "; alphabetical\n"
       "[{aardvark..antelope}]\n"
       "words=a\n"}}},
    {"brackets",
     {{"",
       "; test [ and ]\n"
       "\n"
       "root=true\n"
       "\n"
       "; Character choice\n"
       "[[ab].a]\n"
       "choice=true\n"
       "\n"
       "; Negative character choice\n"
       "[[!ab].b]\n"
       "choice=false\n"
       "\n"
       "; Character range\n"
       "[[d-g].c]\n"
       "range=true\n"
       "\n"
       "; Negative character range\n"
       "[[!d-g].d]\n"
       "range=false\n"
       "\n"
       "; Range and choice\n"
       "[[abd-g].e]\n"
       "range_and_choice=true\n"
       "\n"
       "; Choice with dash\n"
       "[[-ab].f]\n"
       "choice_with_dash=true\n"
       "\n"
       "; Close bracket inside\n"
       "[[\\]ab].g]\n"
       "close_inside=true\n"
       "\n"
       "; Close bracket outside\n"
       "[[ab]].g]\n"
       "close_outside=true\n"
       "\n"
       "; Negative close bracket inside\n"
       "[[!\\]ab].g]\n"
       "close_inside=false\n"
       "\n"
       "; Negative\xC2"
       "\xAC"
       "close bracket outside\n"
       "[[!ab]].g]\n"
       "close_outside=false\n"
       "\n"
       "; Slash inside brackets\n"
       "[ab[e/]cd.i]\n"
       "slash_inside=true\n"
       "\n"
       "; Slash after an half-open bracket\n"
       "[ab[/c]\n"
       "slash_half_open=true\n"}}},
    {"question",
     {{"",
       "; test ?\n"
       "\n"
       "root=true\n"
       "\n"
       "[som?.c]\n"
       "key=value\n"
       "\n"}}},
    {"star",
     {{"",
       "; test *\n"
       "\n"
       "root=true\n"
       "\n"
       "[a*e.c]\n"
       "key=value\n"
       "\n"
       "[Bar/*]\n"
       "keyb=valueb\n"
       "\n"
       "[*]\n"
       "keyc=valuec\n"}}},
    {"star_star",
     {{"",
       "; test **\n"
       "\n"
       "root=true\n"
       "\n"
       "[a**z.c]\n"
       "key1=value1\n"
       "\n"
       "[b/**z.c]\n"
       "key2=value2\n"
       "\n"
       "[c**/z.c]\n"
       "key3=value3\n"
       "\n"
       "[d/**/z.c]\n"
       "key4=value4\n"}}},
    {"utf8char",
     {{"",
       "; test EditorConfig files with UTF-8 characters larger than 127\n"
       "\n"
       "root = true\n"
       "\n"
       "[\xE4"
       "\xB8"
       "\xAD"
       "\xE6"
       "\x96"
       "\x87"
       ".txt]\n"
       "key = value\n"}}},
    {"basic",
     {{"",
       "[*.a]\n"
       "option1=value1\n"
       "\n"
       "; repeat section\n"
       "[*.a]\n"
       "option2=value2\n"
       "\n"
       "[*.b]\n"
       "option1 = a\n"
       "option2 = a\n"
       "\n"
       "[b.b]\n"
       "option2 = b\n"
       "\n"
       "[*.b]\n"
       "option1 = c\n"}}},
    {"bom",
     {{"",
       "\xEF"
       "\xBB"
       "\xBF"
       "; test EditorConfig files with BOM\n"
       "\n"
       "root = true\n"
       "\n"
       "[*]\n"
       "key = value\n"}}},
    {"comments",
     {{"",
       "; test comments\n"
       "\n"
       "root = true\n"
       "\n"
       "[test3.c]\n"
       "; Comment before properties ignored\n"
       "key=value\n"
       "\n"
       "[test4.c]\n"
       "key1=value1\n"
       "; Comment between properties ignored\n"
       "key2=value2\n"
       "\n"
       "; Semicolon or hash at end of value read as part of value\n"
       "[test5.c]\n"
       "key1=value; not comment\n"
       "key2=value # not comment\n"
       "\n"
       "; Backslash before a semicolon or hash is part of the value\n"
       "[test6.c]\n"
       "key1=value \\; not comment\n"
       "key2=value \\# not comment\n"
       "\n"
       "; Escaped semicolon in section name\n"
       "[test\\;.c]\n"
       "key=value\n"
       "\n"
       "[test9.c]\n"
       "# Comment before properties ignored\n"
       "key=value\n"
       "\n"
       "[test10.c]\n"
       "key1=value1\n"
       "# Comment between properties ignored\n"
       "key2=value2\n"
       "\n"
       "# Octothorpe at end of value read as part of value\n"
       "[test11.c]\n"
       "key=value# not comment\n"
       "\n"
       "# Escaped octothorpe in value\n"
       "[test12.c]\n"
       "key=value \\# not comment\n"
       "\n"
       "# Escaped octothorpe in section name\n"
       "[test\\#.c]\n"
       "key=value\n"}}},
    {"comments_and_newlines",
     {{"",
       "\n"
       "# Just comments\n"
       "\n"
       "# ... and newlines\n"}}},
    {"comments_only", {{"", "# Just a comment, nothing else"}}},
    {"crlf",
     {{"",
       "; test EditorConfig files with CRLF line separators\r\n"
       "\r\n"
       "root = true\r\n"
       "\r\n"
       "[*]\r\n"
       "key = value\r\n"}}},
    {"empty", {{"", ""}}},
    {"empty_values",
     {{"",
       "root = true\n"
       "\n"
       "[test1]\n"
       "; A value set to empty string\n"
       "key1=\n"
       "; Whitespace after equals sign is ignored\n"
       "key2=  \n"
       "; A file final key set to empty string\n"
       "key3=\n"}}},
    {"leading_slash",
     {{"",
       "root = true\n"
       "\n"
       "[/test1/file.{java,js,rb}]\n"
       "; Has a leading slash along with a slash in between\n"
       "key1=val1\n"
       "[test1/file.{java,js,rb}]\n"
       "; Has no leading slash but has a slash in between\n"
       "key2=val2\n"
       "[*.{java,js,rb}]\n"
       "; Has no slash at all but still should match\n"
       "key3=val3\n"}}},
    {"newlines_only",
     {{"",
       "\n"
       "\n"}}},
    {"whitespace",
     {{"",
       "; test whitespace usage\n"
       "\n"
       "root = true\n"
       "\n"
       "; no whitespace\n"
       "[test1.c]\n"
       "key=value\n"
       "\n"
       "; spaces around equals\n"
       "[test2.c]\n"
       "key = value\n"
       "\n"
       "; lots of space after equals\n"
       "[test3.c]\n"
       "key  =   value\n"
       "\n"
       "; spaces before property name\n"
       "[test4.c]\n"
       "  key=value\n"
       "\n"
       "; spaces after property value\n"
       "[test5.c]\n"
       "key=value  \n"
       "\n"
       "; blank lines between properties\n"
       "[test6.c]\n"
       "\n"
       "key1=value1\n"
       "\n"
       "key2=value2\n"
       "\n"
       "; spaces in section name\n"
       "[ test 7 ]\n"
       "key=value\n"
       "\n"
       "; spaces before section name\n"
       "  [test8.c]\n"
       "key=value\n"
       "\n"
       "; spaces after section name\n"
       "[test9.c]  \n"
       "key=value\n"
       "\n"
       "; spacing before middle property\n"
       "[test10.c]\n"
       "key1=value1\n"
       "  key2=value2\n"
       "key3=value3\n"
       "\n"
       "; value with whitespace inside and the leading and trailing ws ignored\n"
       "[test11.c]\n"
       "key= value with whitespace inside  \n"
       "\n"
       "; space in the middle of a key\n"
       "[test12.c]\n"
       "ke y=value"}}},
    {"indent_size_default",
     {{"",
       "root = true\n"
       "\n"
       "[test.c]\n"
       "indent_style = tab\n"
       "\n"
       "[test2.c]\n"
       "indent_style = space\n"
       "\n"
       "[test3.c]\n"
       "indent_style = tab\n"
       "tab_width = 2\n"}}},
    {"lowercase_names",
     {{"",
       "; test that property names are lowercased\n"
       "\n"
       "root = true\n"
       "\n"
       "[test.c]\n"
       "TestProperty = testvalue\n"}}},
    {"lowercase_values",
     {{"",
       "; test property name lowercasing\n"
       "\n"
       "root = true\n"
       "\n"
       "[test1.c]\n"
       "indent_style = Space\n"
       "end_of_line = CRLF\n"
       "\n"
       "[test2.c]\n"
       "insert_final_newline = TRUE\n"
       "trim_trailing_whitespace = False\n"
       "charset = UTF-8\n"
       "\n"
       "[test3.c]\n"
       "test_property = TestValue\n"}}},
    {"tab_width_default",
     {{"",
       "root = true\n"
       "\n"
       "[test.c]\n"
       "indent_style = space\n"
       "indent_size = 4\n"
       "\n"
       "[test2.c]\n"
       "indent_style = tab\n"
       "indent_size = tab\n"}}},
    {"parent_directory",
     {{"",
       "root = true\n"
       "\n"
       "[test.a]\n"
       "key=value\n"
       "\n"
       "[test.b]\n"
       "key1=value1\n"
       "\n"
       "[test.c]\n"
       "key=valueA\n"
       "\n"
       "[test.d]\n"
       "key=value_a\n"
       "\n"
       "[test.e]\n"
       "key=value_e\n"},
      {"parent_directory",
       "[test.b]\n"
       "key2=value2\n"
       "\n"
       "[test.c]\n"
       "key=valueB\n"
       "\n"
       "[test.d]\n"
       "key=value_b\n"
       "\n"
       "[test.d]\n"
       "key=value_c\n"
       "\n"
       "[test.e]\n"
       "key=value_f\n"
       "\n"
       "[*.e]\n"
       "key=value_g\n"}}},
    {"root_file",
     {{"",
       "root = true\n"
       "\n"
       "[test.a]\n"
       "key=value\n"
       "\n"
       "[root]\n"
       "name=root\n"},
      {"root_file", "root = true\n"},
      {"root_mixed",
       "root = TrUe\n"
       "ignore = false\n"
       "\n"
       "[*.a]\n"
       "child=true\n"}}},
    {"path_separator",
     {{"",
       "; test for path separator\n"
       "\n"
       "root=true\n"
       "\n"
       "[path/separator]\n"
       "key1=value1\n"
       "\n"
       "[/top/of/path]\n"
       "key2=value2\n"
       "\n"
       "[windows\\separator]\n"
       "key3=value3\n"
       "\n"
       "[windows\\\\separator2]\n"
       "key4=value4\n"}}},
    {"path_with_special_chars",
     {{"path_with_special_[chars",
       "root = true\n"
       "\n"
       "[test.a]\n"
       "key=value\n"}}},
    {"unset",
     {{"",
       "root = true\n"
       "\n"
       "[charset.txt]\n"
       "charset=utf-8\n"
       "\n"
       "[end_of_line.txt]\n"
       "end_of_line=lf\n"
       "\n"
       "[indent_size.txt]\n"
       "indent_size=2\n"
       "\n"
       "[indent_style.txt]\n"
       "indent_style=space\n"
       "\n"
       "[insert_final_newline.txt]\n"
       "insert_final_newline=true\n"
       "\n"
       "[tab_width.txt]\n"
       "tab_width=4\n"
       "\n"
       "[trim_trailing_whitespace.txt]\n"
       "trim_trailing_whitespace=true\n"},
      {"unset",
       "\n"
       "[charset.txt]\n"
       "charset=unset\n"
       "\n"
       "[end_of_line.txt]\n"
       "end_of_line=unset\n"
       "\n"
       "[indent_size.txt]\n"
       "indent_size=unset\n"
       "\n"
       "[indent_style.txt]\n"
       "indent_style=unset\n"
       "\n"
       "[insert_final_newline.txt]\n"
       "insert_final_newline=unset\n"
       "\n"
       "[tab_width.txt]\n"
       "tab_width=unset\n"
       "\n"
       "[trim_trailing_whitespace.txt]\n"
       "trim_trailing_whitespace=unset\n"}}},
};

// One conformance case. The test builds a fresh tree from the named config, resolves the path
// inside it, and checks the answer in two ways: against libeditorconfig in order, and against the
// expected lines in any order.
struct Case {
    // Shown through SCOPED_TRACE on each failure, and used as the key into kOurs. A case whose
    // name is listed there is checked against that answer instead of expected.
    const char* name;
    // Key into kConfigs. A name missing there stops the whole test at the ASSERT_NE in the loop,
    // not just this case.
    const char* config;
    // A '/' in the path puts the file in a subfolder, which may hold its own .editorconfig. For
    // example, "parent_directory/test.b" lies below both the root file and the parent_directory
    // file.
    std::string path;      // below the tree; one starting with '\\' names a sibling of the tree
    // Each line ends in '\n', because Lines below splits on it. An empty string stands for no
    // settings at all, since Lines("") gives an empty vector.
    std::string expected;  // "key=value" lines
};

// The cases run in this order, each in a new TempFolder with its whole config tree written again.
// Cases that share a config do not share files on disk.
const Case kCases[] = {
    {"star_single_ML", "star", "ace.c", "key=value\nkeyc=valuec\n"},
    {"star_zero_ML", "star", "ae.c", "key=value\nkeyc=valuec\n"},
    {"star_multiple_ML", "star", "abcde.c", "key=value\nkeyc=valuec\n"},
    {"star_over_slash", "star", "a/e.c", "keyc=valuec\n"},
    {"star_after_slash_ML", "star", "Bar/foo.txt", "keyb=valueb\nkeyc=valuec\n"},
    {"star_matches_dot_file_after_slash_ML", "star", "Bar/.editorconfig",
     "keyb=valueb\nkeyc=valuec\n"},
    {"star_matches_dot_file", "star", ".editorconfig", "keyc=valuec\n"},
    {"star_after_slash_ML_in_subdir", "star", "bat/Bar/foo.txt", "keyc=valuec\n"},
    {"star_matches_dot_file_after_slash_ML_in_subdir", "star", "bat/Bar/.editorconfig",
     "keyc=valuec\n"},
    {"question_single", "question", "some.c", "key=value\n"},
    {"question_zero", "question", "som.c", ""},
    {"question_multiple", "question", "something.c", ""},
    {"question_slash", "question", "som/.c", ""},
    {"brackets_close_inside", "brackets", "].g", "close_inside=true\n"},
    {"brackets_close_outside", "brackets", "b].g", "close_outside=true\n"},
    {"brackets_nclose_inside", "brackets", "c.g", "close_inside=false\n"},
    {"brackets_nclose_outside", "brackets", "c].g", "close_outside=false\n"},
    {"brackets_choice", "brackets", "a.a", "choice=true\n"},
    {"brackets_choice2", "brackets", "c.a", ""},
    {"brackets_nchoice", "brackets", "c.b", "choice=false\n"},
    {"brackets_nchoice2", "brackets", "a.b", ""},
    {"brackets_range", "brackets", "f.c", "range=true\n"},
    {"brackets_range2", "brackets", "h.c", ""},
    {"brackets_nrange", "brackets", "h.d", "range=false\n"},
    {"brackets_nrange2", "brackets", "f.d", ""},
    {"brackets_range_and_choice", "brackets", "e.e", "range_and_choice=true\n"},
    {"brackets_choice_with_dash", "brackets", "-.f", "choice_with_dash=true\n"},
    {"brackets_slash_inside1", "brackets", "ab/cd.i", ""},
    {"brackets_slash_inside2", "brackets", "abecd.i", ""},
    {"brackets_slash_inside3", "brackets", "ab[e/]cd.i", "slash_inside=true\n"},
    {"brackets_slash_inside4", "brackets", "ab[/c", "slash_half_open=true\n"},
    {"braces_word_choice1", "braces", "test.py", "choice=true\n"},
    {"braces_word_choice2", "braces", "test.js", "choice=true\n"},
    {"braces_word_choice3", "braces", "test.html", "choice=true\n"},
    {"braces_word_choice4", "braces", "test.pyc", ""},
    {"braces_single_choice", "braces", "{single}.b", "choice=single\n"},
    {"braces_single_choice_negative", "braces", ".b", ""},
    {"braces_empty_choice", "braces", "{}.c", "empty=all\n"},
    {"braces_empty_choice_negative", "braces", ".c", ""},
    {"braces_empty_word1", "braces", "a.d", "empty=word\n"},
    {"braces_empty_word2", "braces", "ab.d", "empty=word\n"},
    {"braces_empty_word3", "braces", "ac.d", "empty=word\n"},
    {"braces_empty_word4", "braces", "a,.d", ""},
    {"braces_empty_words1", "braces", "a.e", "empty=words\n"},
    {"braces_empty_words2", "braces", "ab.e", "empty=words\n"},
    {"braces_empty_words3", "braces", "ac.e", "empty=words\n"},
    {"braces_empty_words4", "braces", "a,.e", ""},
    {"braces_no_closing", "braces", "{.f", "closing=false\n"},
    {"braces_no_closing_negative", "braces", ".f", ""},
    {"braces_nested1", "braces", "word,this}.g", ""},
    {"braces_nested2", "braces", "{also,this}.g", ""},
    {"braces_nested3", "braces", "word.g", "nested=true\n"},
    {"braces_nested4", "braces", "{also}.g", "nested=true\n"},
    {"braces_nested5", "braces", "this.g", "nested=true\n"},
    {"braces_nested_start1", "braces", "{{a,b},c}.k", ""},
    {"braces_nested_start2", "braces", "{a,b}.k", ""},
    {"braces_nested_start3", "braces", "a.k", "nested_start=true\n"},
    {"braces_nested_start4", "braces", "b.k", "nested_start=true\n"},
    {"braces_nested_start5", "braces", "c.k", "nested_start=true\n"},
    {"braces_nested_end1", "braces", "{a,{b,c}}.l", ""},
    {"braces_nested_end2", "braces", "{b,c}.l", ""},
    {"braces_nested_end3", "braces", "a.l", "nested_end=true\n"},
    {"braces_nested_end4", "braces", "b.l", "nested_end=true\n"},
    {"braces_nested_end5", "braces", "c.l", "nested_end=true\n"},
    {"braces_closing_in_beginning", "braces", "{},b}.h", "closing=inside\n"},
    {"braces_unmatched1", "braces", "{{,b,c{d}.i", "unmatched=true\n"},
    {"braces_unmatched2", "braces", "{.i", ""},
    {"braces_unmatched3", "braces", "b.i", ""},
    {"braces_unmatched4", "braces", "c{d.i", ""},
    {"braces_unmatched5", "braces", ".i", ""},
    {"braces_escaped_comma1", "braces", "a,b.txt", "comma=yes\n"},
    {"braces_escaped_comma2", "braces", "a.txt", ""},
    {"braces_escaped_comma3", "braces", "cd.txt", "comma=yes\n"},
    {"braces_escaped_brace1", "braces", "e.txt", "closing=yes\n"},
    {"braces_escaped_brace2", "braces", "}.txt", "closing=yes\n"},
    {"braces_escaped_brace3", "braces", "f.txt", "closing=yes\n"},
    {"braces_escaped_backslash1", "braces", "g.txt", "backslash=yes\n"},
    {"braces_escaped_backslash2", "braces", "\\.txt", "backslash=yes\n"},
    {"braces_escaped_backslash3", "braces", "i.txt", "backslash=yes\n"},
    {"braces_patterns_nested1", "braces", "some.j", "patterns=nested\n"},
    {"braces_patterns_nested2", "braces", "abe.j", "patterns=nested\n"},
    {"braces_patterns_nested3", "braces", "abf.j", "patterns=nested\n"},
    {"braces_patterns_nested4", "braces", "abg.j", ""},
    {"braces_patterns_nested5", "braces", "ace.j", "patterns=nested\n"},
    {"braces_patterns_nested6", "braces", "acf.j", "patterns=nested\n"},
    {"braces_patterns_nested7", "braces", "acg.j", ""},
    {"braces_patterns_nested8", "braces", "abce.j", "patterns=nested\n"},
    {"braces_patterns_nested9", "braces", "abcf.j", "patterns=nested\n"},
    {"braces_patterns_nested10", "braces", "abcg.j", ""},
    {"braces_patterns_nested11", "braces", "ae.j", ""},
    {"braces_patterns_nested12", "braces", ".j", ""},
    {"braces_numeric_range1", "braces", "1", ""},
    {"braces_numeric_range2", "braces", "3", "number=true\n"},
    {"braces_numeric_range3", "braces", "15", "number=true\n"},
    {"braces_numeric_range4", "braces", "60", "number=true\n"},
    {"braces_numeric_range5", "braces", "5a", ""},
    {"braces_numeric_range6", "braces", "120", "number=true\n"},
    {"braces_numeric_range7", "braces", "121", ""},
    {"braces_numeric_range8", "braces", "060", ""},
    {"braces_alpha_range1", "braces", "{aardvark..antelope}", "words=a\n"},
    {"braces_alpha_range2", "braces", "a", ""},
    {"braces_alpha_range3", "braces", "aardvark", ""},
    {"braces_alpha_range4", "braces", "agreement", ""},
    {"braces_alpha_range5", "braces", "antelope", ""},
    {"braces_alpha_range6", "braces", "antimatter", ""},
    {"utf_8_char", "utf8char", "\xE4\xB8\xAD\xE6\x96\x87.txt", "key=value\n"},
    {"star_star_over_separator1", "star_star", "a/z.c", "key1=value1\n"},
    {"star_star_over_separator2", "star_star", "amnz.c", "key1=value1\n"},
    {"star_star_over_separator3", "star_star", "am/nz.c", "key1=value1\n"},
    {"star_star_over_separator4", "star_star", "a/mnz.c", "key1=value1\n"},
    {"star_star_over_separator5", "star_star", "amn/z.c", "key1=value1\n"},
    {"star_star_over_separator6", "star_star", "a/mn/z.c", "key1=value1\n"},
    {"star_star_over_separator7", "star_star", "b/z.c", "key2=value2\n"},
    {"star_star_over_separator8", "star_star", "b/mnz.c", "key2=value2\n"},
    {"star_star_over_separator9", "star_star", "b/mn/z.c", "key2=value2\n"},
    {"star_star_over_separator10", "star_star", "bmnz.c", ""},
    {"star_star_over_separator11", "star_star", "bm/nz.c", ""},
    {"star_star_over_separator12", "star_star", "bmn/z.c", ""},
    {"star_star_over_separator13", "star_star", "c/z.c", "key3=value3\n"},
    {"star_star_over_separator14", "star_star", "cmn/z.c", "key3=value3\n"},
    {"star_star_over_separator15", "star_star", "c/mn/z.c", "key3=value3\n"},
    {"star_star_over_separator16", "star_star", "cmnz.c", ""},
    {"star_star_over_separator17", "star_star", "cm/nz.c", ""},
    {"star_star_over_separator18", "star_star", "c/mnz.c", ""},
    {"star_star_over_separator19", "star_star", "d/z.c", "key4=value4\n"},
    {"star_star_over_separator20", "star_star", "d/mn/z.c", "key4=value4\n"},
    {"star_star_over_separator21", "star_star", "dmnz.c", ""},
    {"star_star_over_separator22", "star_star", "dm/nz.c", ""},
    {"star_star_over_separator23", "star_star", "d/mnz.c", ""},
    {"star_star_over_separator24", "star_star", "dmn/z.c", ""},
    {"repeat_sections_ML", "basic", "a.a", "option1=value1\noption2=value2\n"},
    {"basic_cascade_ML", "basic", "b.b", "option1=c\noption2=b\n"},
    {"no_whitespace", "whitespace", "test1.c", "key=value\n"},
    {"single_spaces_around_equals", "whitespace", "test2.c", "key=value\n"},
    {"multiple_spaces_around_equals", "whitespace", "test3.c", "key=value\n"},
    {"spaces_before_property_name", "whitespace", "test4.c", "key=value\n"},
    {"spaces_after_property_value", "whitespace", "test5.c", "key=value\n"},
    {"blank_lines_between_properties_ML", "whitespace", "test6.c", "key1=value1\nkey2=value2\n"},
    {"spaces_in_section_name", "whitespace", " test 7 ", "key=value\n"},
    {"spaces_before_section_name", "whitespace", "test8.c", "key=value\n"},
    {"spaces_after_section_name", "whitespace", "test9.c", "key=value\n"},
    {"spaces_before_middle_property_ML", "whitespace", "test10.c",
     "key1=value1\nkey2=value2\nkey3=value3\n"},
    {"value_with_whitespace_inside", "whitespace", "test11.c",
     "key=value with whitespace inside\n"},
    {"spaces_in_middle_key", "whitespace", "test12.c", "ke y=value\n"},
    {"comment_before_props", "comments", "test3.c", "key=value\n"},
    {"comment_between_props_ML", "comments", "test4.c", "key1=value1\nkey2=value2\n"},
    {"semicolon_or_hash_in_property", "comments", "test5.c",
     "key1=value; not comment\nkey2=value # not comment\n"},
    {"backslashed_semicolon_or_hash_in_property", "comments", "test6.c",
     "key1=value \\; not comment\nkey2=value \\# not comment\n"},
    {"escaped_semicolon_in_section", "comments", "test;.c", "key=value\n"},
    {"octothorpe_comment_before_props", "comments", "test9.c", "key=value\n"},
    {"octothorpe_comment_between_props_ML", "comments", "test10.c", "key1=value1\nkey2=value2\n"},
    {"octothorpe_in_value", "comments", "test11.c", "key=value# not comment\n"},
    {"escaped_octothorpe_in_section", "comments", "test#.c", "key=value\n"},
    {"bom_at_head", "bom", "a.c", "key=value\n"},
    {"crlf_linesep", "crlf", "a.c", "key=value\n"},
    {"min_supported_key_length", "limits", "test1", kLongKey + "=v1024\n"},
    {"min_supported_value_length", "limits", "test2", "k4096=" + kLongValue + "\n"},
    {"min_supported_section_name_length", "limits", "test3", "k1024=v1024\n"},
    {"empty_editorconfig_file", "empty", "test4", ""},
    {"newlines_only_editorconfig_file", "newlines_only", "test4", ""},
    {"comments_only_editorconfig_file", "comments_only", "test4", ""},
    {"comments_and_newlines_editorconfig_file", "comments_and_newlines", "test4", ""},
    {"leading_slash_relevance", "leading_slash", "test1/file.java",
     "key1=val1\nkey2=val2\nkey3=val3\n"},
    {"key_set_to_empty_string", "empty_values", "test1", "key1=\nkey2=\nkey3=\n"},
    {"leading_slash_relevance", "leading_slash", "test1/file.java",
     "key1=val1\nkey2=val2\nkey3=val3\n"},
    {"tab_width_default_ML", "tab_width_default", "test.c",
     "indent_size=4\nindent_style=space\ntab_width=4\n"},
    {"tab_width_default_indent_size_tab_ML", "tab_width_default", "test2.c",
     "indent_size=tab\nindent_style=tab\n"},
    {"indent_size_default_ML", "indent_size_default", "test.c",
     "indent_size=tab\nindent_style=tab\n"},
    {"indent_size_default_space", "indent_size_default", "test2.c", "indent_style=space\n"},
    {"indent_size_default_with_tab_width_ML", "indent_size_default", "test3.c",
     "indent_size=2\nindent_style=tab\ntab_width=2\n"},
    {"lowercase_values1_ML", "lowercase_values", "test1.c",
     "end_of_line=crlf\nindent_style=space\n"},
    {"lowercase_values2_ML", "lowercase_values", "test2.c",
     "charset=utf-8\ninsert_final_newline=true\ntrim_trailing_whitespace=false\n"},
    {"lowercase_values3", "lowercase_values", "test3.c", "test_property=TestValue\n"},
    {"lowercase_names", "lowercase_names", "test.c", "testproperty=testvalue\n"},
    {"parent_directory", "parent_directory", "parent_directory/test.a", "key=value\n"},
    {"parent_and_current_dir_ML", "parent_directory", "parent_directory/test.b",
     "key1=value1\nkey2=value2\n"},
    {"parent_dir_overload", "parent_directory", "parent_directory/test.c", "key=valueB\n"},
    {"parent_dir_overload_repeat", "parent_directory", "parent_directory/test.d", "key=value_c\n"},
    {"parent_dir_overload_repeat2", "parent_directory", "parent_directory/test.e", "key=value_g\n"},
    {"root_file", "root_file", "root_file/test.a", ""},
    {"root_file_mixed_case", "root_file", "root_mixed/test.a", "child=true\n"},
    {"root_pattern", "root_file", "root", "name=root\n"},
    {"path_separator", "path_separator", "path/separator", "key1=value1\n"},
    {"path_separator_backslash_in_cmd_line", "path_separator", "\\path\\separator", ""},
    {"nested_path_separator", "path_separator", "nested/path/separator", ""},
    {"top_level_path_separator", "path_separator", "top/of/path", "key2=value2\n"},
    {"top_level_path_separator_neg", "path_separator", "not/top/of/path", ""},
    {"windows_separator", "path_separator", "windows/separator", ""},
    {"windows_separator2", "path_separator", "windows/separator2", ""},
    {"backslash_not_on_windows", "path_separator", "windows\\separator2", "key4=value4\n"},
    {"path_with_special_chars", "path_with_special_chars", "path_with_special_[chars/test.a",
     "key=value\n"},
    {"unset_charset", "unset", "unset/charset.txt", "charset=unset\n"},
    {"unset_end_of_line", "unset", "unset/end_of_line.txt", "end_of_line=unset\n"},
    {"unset_indent_size_ML", "unset", "unset/indent_size.txt",
     "indent_size=unset\ntab_width=unset\n"},
    {"unset_indent_style", "unset", "unset/indent_style.txt", "indent_style=unset\n"},
    {"unset_insert_final_newline", "unset", "unset/insert_final_newline.txt",
     "insert_final_newline=unset\n"},
    {"unset_tab_width", "unset", "unset/tab_width.txt", "tab_width=unset\n"},
    {"unset_trim_trailing_whitespace", "unset", "unset/trim_trailing_whitespace.txt",
     "trim_trailing_whitespace=unset\n"},
};

// Where the installed libeditorconfig, and so vyn-convert, answers otherwise than the suite.
const std::map<std::string, std::string> kOurs = {
    // libeditorconfig ends a value where a blank and then `#` begin a comment; the suite
    // keeps them in the value.
    {"semicolon_or_hash_in_property", "key1=value; not comment\nkey2=value\n"},
    // libeditorconfig does not match `\\` in braces with a backslash.
    {"braces_escaped_backslash2", ""},
};

// The vector is taken by value, so the caller's copy keeps its order. Only the sorted copy is
// compared, which makes the check blind to the order in which settings come out.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Splits newline-ended text into lines without their '\n'. For example, "a=1\nb=2\n" gives end 3
// and the line "a=1", then at 4 gives end 7 and "b=2", then at 8 equals the size and the loop
// stops. The split needs a '\n' after every line, as each expected string in kCases and kOurs has.
// A blank line in the middle becomes an empty string.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    // The loop stops once at reaches the size, so a final '\n' adds no empty trailing line.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // end - at is the line's length, and end itself is not taken, so the '\n' is dropped.
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Asks libeditorconfig for the settings of the full path and returns them as "name=value" lines.
// They keep the library's order and are not sorted, so the unsorted check in the test also
// requires the resolver to give settings in that same order.
std::vector<std::string> Reference(const std::string& full) {
    std::vector<std::string> lines;
    editorconfig_handle handle = editorconfig_handle_init();
    // A status of 0 means the library parsed the path without error. Any other status is recorded
    // as a failure with the path attached.
    const int status = editorconfig_parse(full.c_str(), handle);
    // EXPECT rather than ASSERT, so a failed parse still reaches the destroy call below and the
    // loop can go on to later cases.
    EXPECT_EQ(status, 0) << full;
    // The status test in the loop condition skips reading pairs after a failed parse. The function
    // then returns no lines, and the comparison in the test fails unless the resolver also gave
    // nothing.
    for (int i = 0; status == 0 && i < editorconfig_handle_get_name_value_count(handle); ++i) {
        const char *name = nullptr, *value = nullptr;
        editorconfig_handle_get_name_value(handle, i, &name, &value);
        // Built in the same "key=value" shape the test builds from the resolver's settings, so the
        // two vectors compare line for line. The characters are copied into std::string before the
        // handle is destroyed, so nothing refers to the handle after this function ends.
        lines.push_back(std::string(name) + "=" + value);
    }
    // Reached on both the success and the failure path, so each handle from
    // editorconfig_handle_init is destroyed once.
    editorconfig_handle_destroy(handle);
    return lines;
}

// Each case is checked three ways. The resolver must report no error. Its settings must equal
// libeditorconfig's in the same order. Sorted, they must equal the kOurs answer if the case is
// listed there, otherwise the suite's expected answer. Two counters then check that every case
// either gives the suite's answer or is listed in kOurs.
TEST(EditorConfigConformance, EachCaseOfTheSuiteAsLibeditorconfigAnswersIt) {
    // passed counts the cases whose answer equals the suite's own expected lines, including listed
    // cases that happen to match it. differing counts the cases found in kOurs.
    std::size_t passed = 0, differing = 0;
    for (const Case& c : kCases) {
        // Tags every failure inside this iteration with the case's name, since the test has one
        // gtest name for all cases.
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case gets a new TempFolder object.
        TempFolder folder;
        // The configs go below a "tree" folder rather than straight into the temporary folder. A
        // path beginning with '\\' is then joined to "tree" with no slash and names a file beside
        // it, outside the tree's folders.
        const std::string top = RealPath(folder.path()) + "/tree";
        ::mkdir(top.c_str(), 0755);
        // Looked up by the case's config name. The find result is checked before it is
        // dereferenced below.
        const auto config = kConfigs.find(c.config);
        // ASSERT_NE returns from the test body on failure, so no later case runs and the counters
        // are never checked.
        ASSERT_NE(config, kConfigs.end()) << c.config;
        // Each entry is a subfolder below the tree (empty for the tree itself) and the text of the
        // .editorconfig written there. The root_file config, for example, writes three files: in
        // the tree, in root_file and in root_mixed.
        for (const auto& [below, text] : config->second) {
            // For the tree's own entry below is empty, so MakeFolders gets just "/". Otherwise it
            // gets the folder name with a slash after it, for example "unset/".
            MakeFolders(top, below + "/");
            // The empty case is handled here so no doubled slash appears. below "" gives top +
            // "/.editorconfig", and below "unset" gives top + "/unset/.editorconfig".
            WriteFile(top + (below.empty() ? "" : "/" + below) + "/.editorconfig", text);
        }
        // Called with the case's path after the configs are written, so folders that hold no
        // .editorconfig, such as "bat/Bar" in the star cases, also go through MakeFolders.
        MakeFolders(top, c.path);
        // For example, "ace.c" gives top + "/ace.c". "\\path\\separator" gives top +
        // "\\path\\separator", a single name beginning with "tree\" in the temporary folder, since
        // the backslash is not a separator here. The tree's .editorconfig is therefore not among
        // that file's folders, and the expected answer is empty.
        const std::string full = top + (c.path[0] == '\\' ? "" : "/") + c.path;
        // A new resolver for each case, so nothing resolved for one case can carry over into the
        // next.
        EditorConfigResolver resolver;
        const ResolvedSettings resolved = resolver.Resolve(full);
        // An error is reported as a non-empty string. A case that resolves with an error fails
        // here even if its settings happen to match.
        EXPECT_EQ(resolved.error, "");
        std::vector<std::string> ours;
        // The settings keep the resolver's own order. That order is only compared as it stands
        // against libeditorconfig, never against the suite.
        for (const auto& setting : resolved.settings)
            ours.push_back(setting.key + "=" + setting.value);
        // Order-sensitive. The resolver must list the same settings as libeditorconfig in the same
        // sequence, which the sorted checks below do not require.
        EXPECT_EQ(ours, Reference(full));
        const auto differs = kOurs.find(c.name);
        // The kOurs answer replaces the suite's for the listed cases, for example "key2=value" in
        // place of "key2=value # not comment" for semicolon_or_hash_in_property.
        const std::string& expected = differs == kOurs.end() ? c.expected : differs->second;
        // Both sides are sorted because the expected strings list keys alphabetically, while the
        // resolver follows libeditorconfig's order.
        EXPECT_EQ(Sorted(ours), Sorted(Lines(expected)));
        // Compares against c.expected even for cases listed in kOurs. The bool adds 1 or 0, so a
        // listed case that comes to match the suite is counted in both counters.
        passed += Sorted(ours) == Sorted(Lines(c.expected));
        // Adds 1 for each case listed in kOurs, whatever the resolver answered.
        differing += differs != kOurs.end();
    }
    // RecordProperty attaches the numbers to this test in gtest's XML report. The count includes
    // every row of kCases, with a repeated name counted each time.
    RecordProperty("cases", static_cast<int>(std::size(kCases)));
    // Reported alongside the case count, so the report shows how many cases give the suite's own
    // answer rather than the kOurs one.
    RecordProperty("passedAsTheSuiteExpects", static_cast<int>(passed));
    // With N cases and two kOurs entries, passed must be N - 2. A case that fails both the suite
    // and its kOurs answer makes the sum too small. A listed case that now gives the suite's
    // answer is counted twice and makes it too large, so a kOurs entry that no longer differs also
    // fails here.
    EXPECT_EQ(passed + differing, std::size(kCases));
}

}  // namespace
