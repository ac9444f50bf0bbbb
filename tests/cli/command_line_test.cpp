// The command-line parser on its own: every wrong command line is a usage error whose message,
// with the hint after it, is exactly what vyn-convert prints on standard error before it exits
// with status 2 (convert_cli_test shows that once end to end); and --completion names its shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Reporter.h"

using namespace cli;

namespace {

// The second line of every usage error. UsageErrorText appends it after the message and a newline,
// so each row's expected output is its firstLine, then "\n", then this hint.
const std::string kHint = "Try 'vyn-convert --help' for more information.\n";

// Each row is parsed on its own, and no row may leave any other action in place. The checks do not
// depend on option order. For example, {"-w", "0", "--leading-only"} names the range 1 to 32 even
// though --leading-only comes after the width, and {"--to-tabs", "-w4", "--infer-config"} is
// refused for --to-tabs because --infer-config was seen later.
TEST(CommandLine, WrongCommandLinesAreUsageErrorsWithAHint) {
    // The argument vectors leave out the program name. The first element is parsed as an option,
    // as {"--bogus"} shows.
    const struct {
        std::vector<std::string> arguments;
        // The message alone, with no newline. The loop adds the newline and the hint when it
        // builds the expected text.
        std::string firstLine;
    } cases[] = {
        // The conversion, its manner and its files.
        {{"-w", "1"}, "vyn-convert: invalid tab width '1' (must be 2 to 8)"},
        {{"--tab-width=9"}, "vyn-convert: invalid tab width '9' (must be 2 to 8)"},
        {{"-wx"}, "vyn-convert: invalid tab width 'x' (must be 2 to 8)"},
        {{"-w"}, "vyn-convert: option '-w' requires an argument"},
        {{"--to-tabs", "--strip-excess"},
         "vyn-convert: --strip-excess works only with --to-spaces"},
        {{"--truncate-trailing"}, "vyn-convert: --truncate-trailing works only with --to-tabs"},
        {{"--to-spaces", "--to-tabs"},
         "vyn-convert: --to-spaces and --to-tabs cannot be used together"},
        {{"--in-place", "--check", "f.c"},
         "vyn-convert: --in-place and --check cannot be used together"},
        {{"-i"}, "vyn-convert: --in-place cannot rewrite standard input"},
        {{"-i", "f.c", "-"}, "vyn-convert: --in-place cannot rewrite standard input"},
        {{"-j", "0", "f.c"}, "vyn-convert: invalid number of jobs '0' (must be 1 to 1024)"},
        {{"--quiet=yes"}, "vyn-convert: option '--quiet' doesn't allow an argument"},
        {{"--bogus"}, "vyn-convert: unrecognized option '--bogus'"},
        {{"--allow-owner-change", "f.c"},
         "vyn-convert: --allow-owner-change works only with --in-place"},
        {{"--check", "--allow-owner-change", "f.c"},
         "vyn-convert: --allow-owner-change works only with --in-place"},
        {{"-i", "--allow-owner-change=yes", "f.c"},
         "vyn-convert: option '--allow-owner-change' doesn't allow an argument"},
        {{"-x", "f.c"}, "vyn-convert: invalid option -- 'x'"},
        // The options for keeping a codebase tidy: --leading-only, --rules, stop lists, hygiene,
        // --check's formats and --diff.
        {{"--leading-only", "-w", "33"},
         "vyn-convert: invalid tab width '33' (must be 1 to 32 with --leading-only)"},
        {{"-w", "0", "--leading-only"},
         "vyn-convert: invalid tab width '0' (must be 1 to 32 with --leading-only)"},
        {{"-t", "12"}, "vyn-convert: invalid tab width '12' (must be 2 to 8)"},
        {{"-t", "4,8"},
         "vyn-convert: tab stop lists such as '4,8' need --rules=editor or --leading-only; the "
         "window's rules take one width"},
        {{"--rules=window", "-t", "2,+4"},
         "vyn-convert: tab stop lists such as '2,+4' need --rules=editor or --leading-only; the "
         "window's rules take one width"},
        {{"-a", "-t", "4,2"}, "vyn-convert: invalid tab stops '4,2': tab stops must ascend"},
        {{"--all", "-t", "4,0"}, "vyn-convert: invalid tab stops '4,0': a tab stop cannot be 0"},
        {{"--rules=editor", "-t", "4,40"},
         "vyn-convert: invalid tab stops '4,40': tab stops may be at most 32 columns apart"},
        {{"--leading-only", "--tabs=2,/4,8"},
         "vyn-convert: invalid tab stops '2,/4,8': '/' is allowed only before the last number"},
        {{"-a", "-t", "2,+40"},
         "vyn-convert: invalid tab stops '2,+40': '+' takes 1 to 32 columns"},
        {{"-a", "-t", "4,8x"},
         "vyn-convert: invalid tab stops '4,8x': give numbers separated by commas"},
        {{"-a", "-t", "33"},
         "vyn-convert: invalid tab width '33' (must be 1 to 32 with --rules=editor)"},
        {{"--rules=editor", "--leading-only", "--from-width=2", "-t", "2,4"},
         "vyn-convert: --from-width needs one tab width, not a list of stops"},
        {{"--rules=window", "--leading-only"},
         "vyn-convert: --leading-only counts columns as an editor does; it cannot be used with "
         "--rules=window"},
        {{"--rules=editor", "--rules=window"},
         "vyn-convert: --rules=window and --rules=editor cannot be used together"},
        {{"--rules=emacs"}, "vyn-convert: invalid --rules 'emacs' (must be window or editor)"},
        {{"-a", "--strip-excess"},
         "vyn-convert: --strip-excess cannot be used with --rules=editor"},
        {{"--leading-only", "--strip-excess"},
         "vyn-convert: --strip-excess cannot be used with --leading-only"},
        {{"--initial", "--to-tabs", "--truncate-trailing"},
         "vyn-convert: --truncate-trailing cannot be used with --leading-only"},
        {{"--from-width", "2"}, "vyn-convert: --from-width works only with --leading-only"},
        {{"--leading-only", "--from-width=0"},
         "vyn-convert: invalid --from-width '0' (must be 1 to 32)"},
        {{"--eol=mac"}, "vyn-convert: invalid --eol 'mac' (must be lf, crlf, cr or keep)"},
        {{"--final-newline=yes"},
         "vyn-convert: invalid --final-newline 'yes' (must be add, remove, single or keep)"},
        {{"--check", "--format=xml"},
         "vyn-convert: invalid --format 'xml' (must be names, gcc, github, json, sarif, "
         "checkstyle or codeclimate)"},
        {{"--format=gcc", "f.c"}, "vyn-convert: --format works only with --check"},
        {{"--format=sarif", "--diff", "f.c"}, "vyn-convert: --format works only with --check"},
        {{"--check", "--format=checkstyle", "-z", "f.c"},
         "vyn-convert: --zero works only with --check --format=names"},
        {{"-z", "f.c"}, "vyn-convert: --zero works only with --check --format=names"},
        {{"--check", "--format=json", "-z", "f.c"},
         "vyn-convert: --zero works only with --check --format=names"},
        {{"--diff", "-i", "f.c"}, "vyn-convert: --in-place and --diff cannot be used together"},
        {{"--check", "--diff", "f.c"}, "vyn-convert: --check and --diff cannot be used together"},
        {{"--trim-trailing=yes"},
         "vyn-convert: option '--trim-trailing' doesn't allow an argument"},
        // --infer-config only reads files: no option that converts or checks comes with it.
        {{"--infer-config", "-i"}, "vyn-convert: --infer-config and -i cannot be used together"},
        {{"--check", "--infer-config"},
         "vyn-convert: --infer-config and --check cannot be used together"},
        {{"--infer-config", "--diff", "."},
         "vyn-convert: --infer-config and --diff cannot be used together"},
        {{"--infer-config", "--editorconfig"},
         "vyn-convert: --infer-config and --editorconfig cannot be used together"},
        {{"--infer-config", "--print-config=a.c"},
         "vyn-convert: --infer-config and --print-config cannot be used together"},
        {{"--to-tabs", "-w4", "--infer-config"},
         "vyn-convert: --infer-config and --to-tabs cannot be used together"},
        {{"--infer-config", "-"},
         "vyn-convert: --infer-config reads files and folders, not standard input"},
        {{"--infer-config", "--files0-from=-", "a.c"},
         "vyn-convert: file names cannot be given with --files0-from"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const auto& c : cases) {
        // All rows run inside one test, so this puts the argument vector into any failure message
        // to show which row failed.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = ParseCommandLine(c.arguments);
        // The action alone is not enough: the exact text is compared next, because several rows
        // are refused for different reasons.
        EXPECT_EQ(line.action, CommandAction::UsageError);
        // usageError holds only the first line, as the direct comparison in the completion test
        // shows. The expected text here is built by hand the same way UsageErrorText is meant to
        // join the parts, so a change to either the message or the hint fails this row.
        EXPECT_EQ(UsageErrorText(line.usageError), c.firstLine + "\n" + kHint);
    }
}

// One CommandLine is reused for three parses. Each assignment replaces the whole result, so a
// field from an earlier parse cannot satisfy a later check.
TEST(CommandLine, CompletionOptionChoosesTheShell) {
    // The shell name given after '=' is kept as it was written, in completionShell.
    CommandLine line = ParseCommandLine({"--completion=zsh"});
    EXPECT_EQ(line.action, CommandAction::PrintCompletion);
    EXPECT_EQ(line.completionShell, "zsh");
    // The value may also come as the next argument. It is checked against the list bash, zsh and
    // fish, so 'ksh' is refused even though it is a shell.
    line = ParseCommandLine({"--completion", "ksh"});
    EXPECT_EQ(line.action, CommandAction::UsageError);
    // Compared without the trailing newline or hint, because those are added only by
    // UsageErrorText.
    EXPECT_EQ(line.usageError,
              "vyn-convert: invalid --completion 'ksh' (must be bash, zsh or fish)");
    // With nothing after --completion, the parser reports the missing value rather than a bad
    // shell name. Only the message is checked here, as the action was shown for a usage error just
    // above.
    line = ParseCommandLine({"--completion"});
    EXPECT_EQ(line.usageError, "vyn-convert: option '--completion' requires an argument");
}

}  // namespace
