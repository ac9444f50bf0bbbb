// What a file's .editorconfig settings (EditorConfigResolver.h) mean for vyn-convert: the options
// for that file and the rule each finding names. The options given on the command line win over
// the file's.
#pragma once

#include <string>

#include "cli/CommandLine.h"
#include "cli/EditorConfigResolver.h"
#include "cli/Findings.h"
#include "cli/UnfixableRules.h"
#include "engine/TextOptions.h"

namespace cli {

struct FileRules {
    bool leaveAlone = false;  // no section matches: the file is not touched
    engine::TextOptions options;
    RuleNotes notes;
    std::string problem;  // a setting vyn-convert cannot follow; the file is not converted
    // Tabs are asked for and nothing says how wide one is: the width comes from the file's own
    // indentation (InferIndentUnit).
    bool inferWidth = false;
    bool widthSet = false;     // tab_width or indent_size gave the width
    UnfixableRules unfixable;  // max_line_length, and charset's demand for UTF-8
    // Not text vyn-convert reads (charset = utf-16be or utf-16le): the file is left alone, and
    // this says why.
    std::string notText;
};

// The options for one file: the command line's where it named them, the file's settings where
// they say something, and the command line's defaults for the rest.
FileRules RulesFor(const ResolvedSettings& settings, const CommandLine& line);

// The options named on the command line that a .editorconfig setting could also decide, each by
// its main long name with its value ("" when none).
std::string OverridingOptions(const CommandLine& line);

// What --print-config shows for `path`.
std::string DescribeSettings(const std::string& path, const ResolvedSettings& settings,
                             const CommandLine& line);

}  // namespace cli
