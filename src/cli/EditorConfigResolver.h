// A file's settings from its project's .editorconfig files, each with the line it came from, read
// the way libeditorconfig reads them; what they mean for vyn-convert is EditorConfig.h's.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/EditorConfigGlob.h"

namespace cli {

struct EditorConfigSetting {
    std::string key, value;
    std::string origin;  // "<.editorconfig path>:<line>" of the line that set it, or ""
};

struct ResolvedSettings {
    std::vector<EditorConfigSetting> settings;  // empty: no section matches the file
    std::string error;                          // a .editorconfig that could not be read
    const EditorConfigSetting* Find(const std::string& key) const;
};

// Resolves settings for many files, possibly from several threads. Each .editorconfig is read
// and its globs compiled once, and each folder's chain of them (nearest up to one that says
// root = true) found once.
class EditorConfigResolver {
  public:
    EditorConfigResolver();
    ~EditorConfigResolver();
    ResolvedSettings Resolve(const std::string& path);

    struct Line {
        std::string key;     // lowered
        std::string value;   // lowered for the properties whose values are words
        std::size_t number;  // in the file's text, counted as a person does
    };
    struct Section {
        // The lines before the first section, or under `[]`: they set nothing for any file, but
        // `root = true` there drops what the files above (and this one, so far) set.
        bool preamble = false;
        bool clears = false;  // a preamble that says root = true
        EditorConfigGlob glob;
        // The glob holds no '/', `**` or set, so nothing in it matches a '/': it is matched
        // against the file's name alone, which is all it can match at any depth.
        bool nameOnly = false;
        std::vector<Line> lines;
    };
    struct ConfigFile {
        bool exists = false, root = false;
        std::size_t badLine = 0;  // the first line that is no section, comment or setting
        std::string shown;        // the path as ShownPath gives it
        std::vector<Section> sections;
    };
    // A .editorconfig's text as libeditorconfig reads it; `shown` names it.
    static ConfigFile Parse(const std::string& text, std::string shown);

  private:
    struct Folder;
    const Folder* FolderOf(const std::string& named);
    const Folder* CanonicalFolder(const std::string& canonical);

    std::shared_mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<ConfigFile>> files_;  // by canonical path
    std::unordered_map<std::string, std::unique_ptr<Folder>> canonical_;  // by canonical path
    std::unordered_map<std::string, const Folder*> named_;                // as the walk names it
};

// A full path as a person finds it from the current folder: below it, relative; otherwise whole.
std::string ShownPath(const std::string& path);

}  // namespace cli
