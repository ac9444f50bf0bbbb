// What a person asked vyn-convert to do: the conversion options, the files and the run's manner,
// read from the arguments in the usual GNU way. Parsing only; nothing here touches a file.
#pragma once

#include <string>
#include <vector>

#include "engine/ConversionOptions.h"
#include "engine/TextOptions.h"

namespace cli {

enum class CommandAction {
    Convert,
    ShowHelp,
    ShowVersion,
    PrintConfig,
    PrintCompletion,
    InferConfig,
    UsageError
};

enum class OutputMode { StandardOutput, InPlace, Check, Diff };

// How --check lists what it found: file names, one row per line that would change, or one
// document for the run with an entry per such line (Sarif, Checkstyle, CodeClimate).
enum class FindingFormat { Names, Gcc, Github, Json, Sarif, Checkstyle, CodeClimate };

struct CommandLine {
    CommandAction action = CommandAction::Convert;
    engine::ConversionOptions options;  // direction and width of both rule sets
    engine::ColumnRules rules = engine::ColumnRules::Window;
    bool leadingOnly = false;   // indentation only, by the editor's columns
    engine::TabStops tabStops;  // by the editor's columns: a list of stops in place of the width
    std::uint8_t fromWidth = 0;
    engine::HygieneOptions hygiene;
    FindingFormat format = FindingFormat::Names;
    bool nulSeparated = false;  // -z: names end with a zero byte
    OutputMode mode = OutputMode::StandardOutput;
    bool quiet = false;
    bool verbose = false;  // say which files were replaced, and hard links split
    // --in-place may replace a file whose owner it cannot keep; the file becomes the caller's.
    bool allowOwnerChange = false;
    unsigned jobs = 0;  // 0: one per core
    // Walking folders and choosing files.
    bool noIgnore = false;           // take what git ignores too
    bool noDefaultExcludes = false;  // convert tabs even where they are syntax (Makefiles)
    std::vector<std::string> excludes, includes;  // globs on the path below the argument
    std::string filesFrom;                        // --files0-from: a file of names, "-": stdin
    // The project's .editorconfig files give each file's options; those given here win.
    bool editorConfig = false;
    std::string printConfig;  // --print-config: the file whose resolved settings to show
    // --infer-config: print the .editorconfig that describes what the files already do.
    bool inferConfig = false;
    // --changed-since: only the lines added or changed since this revision (staged, unstaged
    // and untracked alike) are checked, shown or fixed.
    std::string changedSince;
    std::string completionShell;  // --completion: bash, zsh or fish
    struct Given {                // the conversion options named on the command line
        bool direction = false, width = false, rules = false, leadingOnly = false, trim = false,
             eol = false, finalNewline = false;
    } given;
    // Never empty for Convert ("-" stands for standard input) nor for InferConfig (".").
    std::vector<std::string> files;
    std::string usageError;  // the line that says what was wrong (without the hint)
};

// Everything the conversion of one text needs from the command line.
engine::TextOptions TextOptionsOf(const CommandLine& line);

// The values of --eol and --final-newline that ask for these options ("lf", "crlf", "cr",
// "keep"; "add", "remove", "single", "keep").
const char* LineEndsValue(engine::LineEndForm form);
const char* FinalNewlineValue(const engine::HygieneOptions& hygiene);

// `arguments` excludes the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The line printed after every usage error.
constexpr const char* kUsageHint = "Try 'vyn-convert --help' for more information.";

std::string HelpText();
std::string VersionText();

}  // namespace cli
