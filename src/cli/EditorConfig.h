// A file's settings from its project's .editorconfig files, as libeditorconfig resolves them, and
// what they mean for vyn-convert: the options for that file and the rule each finding names. The
// options given on the command line win over the file's.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/EditorConfigGlob.h"
#include "cli/Findings.h"
#include "cli/UnfixableRules.h"
#include "engine/TextOptions.h"

struct EditorConfigSetting {
    std::string key, value;
    std::string origin;  // "<.editorconfig path>:<line>" of the line that set it, or the path
};

struct ResolvedSettings {
    std::vector<EditorConfigSetting> settings;  // empty: no section matches the file
    std::string error;                          // a .editorconfig that could not be read
    const EditorConfigSetting* Find(const std::string& key) const;
};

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

// Resolves settings for many files, possibly from several threads; the .editorconfig files read
// to find where each setting came from are kept.
class EditorConfigResolver {
  public:
    ResolvedSettings Resolve(const std::string& path);

  private:
    struct Section {
        struct Line {
            std::string key, value;  // lowered
            std::size_t number;
        };
        EditorConfigGlob glob;
        std::vector<Line> lines;
    };
    struct ConfigFile {
        bool exists = false, root = false;
        std::vector<Section> sections;
    };
    const ConfigFile& Read(const std::string& path);
    void NameOrigins(const std::string& folder, std::vector<EditorConfigSetting>& settings,
                     const std::string& name);
    std::string FullPath(const std::string& path);

    std::mutex mutex_;
    std::unordered_map<std::string, ConfigFile> files_;
    std::unordered_map<std::string, std::string> folders_;  // as named -> canonical
};

// The options for one file: the command line's where it named them, the file's settings where
// they say something, and the command line's defaults for the rest.
FileRules RulesFor(const ResolvedSettings& settings, const CommandLine& line);

// The options named on the command line that a .editorconfig setting could also decide, each by
// its main long name with its value ("" when none).
std::string OverridingOptions(const CommandLine& line);

// A full path as a person finds it from the current folder: below it, relative; otherwise whole.
std::string ShownPath(const std::string& path);

// What --print-config shows for `path`.
std::string DescribeSettings(const std::string& path, const ResolvedSettings& settings,
                             const CommandLine& line);
