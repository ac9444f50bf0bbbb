// A file's settings from its project's .editorconfig files, as libeditorconfig resolves them,
// each with the line it came from; what they mean for vyn-convert is EditorConfig.h's.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/EditorConfigGlob.h"

namespace cli {

struct EditorConfigSetting {
    std::string key, value;
    std::string origin;  // "<.editorconfig path>:<line>" of the line that set it, or the path
};

struct ResolvedSettings {
    std::vector<EditorConfigSetting> settings;  // empty: no section matches the file
    std::string error;                          // a .editorconfig that could not be read
    const EditorConfigSetting* Find(const std::string& key) const;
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

// A full path as a person finds it from the current folder: below it, relative; otherwise whole.
std::string ShownPath(const std::string& path);

}  // namespace cli
