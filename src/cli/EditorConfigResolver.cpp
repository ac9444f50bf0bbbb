// Finding a file's .editorconfig settings and where each came from. libeditorconfig resolves the
// settings (section globs, nearer files, root = true); it does not say where a setting came from.
// To name the line, the .editorconfig files on the way to the root are read once more, each
// section's glob compiled (EditorConfigGlob.h), and the sections that match the file replayed in
// the order the format applies them: the last line to set a key is its origin. The settings
// applied are always libeditorconfig's; a line is named only when its value is the one
// libeditorconfig gave, else just the value is shown. What the settings mean for the conversion
// is EditorConfig.cpp's.
#include "cli/EditorConfigResolver.h"

#include <editorconfig/editorconfig.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace cli {

namespace {

std::string Lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

std::string ShownPath(const std::string& path) {
    static const std::string here = CurrentFolder() + "/";
    if (here.size() > 1 && path.compare(0, here.size(), here) == 0)
        return path.substr(here.size());
    return path;
}

const EditorConfigSetting* ResolvedSettings::Find(const std::string& key) const {
    for (const auto& setting : settings) {
        if (setting.key == key && setting.value != "unset")
            return &setting;
    }
    return nullptr;
}

namespace {

// Where a section line's name ends, as libeditorconfig reads it: at the last ']' before a comment
// (';' or '#' after a blank), or npos when there is none.
std::size_t SectionEnd(const std::string& line) {
    std::size_t end = std::string::npos;
    bool blank = false;
    for (std::size_t at = 1; at < line.size(); ++at) {
        if (blank && (line[at] == ';' || line[at] == '#'))
            break;
        if (line[at] == ']')
            end = at;
        blank = std::isspace(static_cast<unsigned char>(line[at])) != 0;
    }
    return end;
}

// libeditorconfig passes over a section whose name is longer than this; its lines then count
// for the section before it.
constexpr std::size_t kLongestSection = 4096;

}  // namespace

const EditorConfigResolver::ConfigFile& EditorConfigResolver::Read(const std::string& path) {
    // Called with mutex_ held.
    auto [at, added] = files_.try_emplace(path);
    if (!added)
        return at->second;
    ConfigFile& file = at->second;
    std::ifstream in(path);
    if (!in)
        return file;
    file.exists = true;
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        line = Trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const std::size_t end = SectionEnd(line);
            if (end != std::string::npos && end - 1 <= kLongestSection) {
                Section section;
                section.glob = EditorConfigGlob(std::string_view(line).substr(1, end - 1));
                file.sections.push_back(std::move(section));
            }
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Lowered(Trimmed(line.substr(0, equals)));
        const std::string value = Lowered(Trimmed(line.substr(equals + 1)));
        if (file.sections.empty()) {
            file.root = file.root || (key == "root" && value == "true");
        } else {
            file.sections.back().lines.push_back({key, value, number});
        }
    }
    return file;
}

void EditorConfigResolver::NameOrigins(const std::string& folder,
                                       std::vector<EditorConfigSetting>& settings,
                                       const std::string& name) {
    // The files that count, nearest first, up to one that says root = true. A file once read
    // is never changed or dropped, so its sections are matched without the lock.
    std::vector<std::pair<std::string, const ConfigFile*>> chain;
    {
        std::lock_guard lock(mutex_);
        for (std::string at = folder;;) {
            const std::string configPath = (at == "/" ? "" : at) + "/.editorconfig";
            const ConfigFile& file = Read(configPath);
            if (file.exists)
                chain.emplace_back(at, &file);
            if (file.root || at == "/")
                break;
            const auto slash = at.rfind('/');
            at = slash == 0 ? "/" : at.substr(0, slash);
        }
    }
    std::unordered_map<std::string, std::pair<std::string, std::string>>
        origins;  // key -> value, origin
    for (auto config = chain.rbegin(); config != chain.rend(); ++config) {
        const std::string& top = config->first;
        const std::string full = (folder == "/" ? "" : folder) + "/" + name;
        const std::string below = full.substr(top == "/" ? 1 : top.size() + 1);
        const std::string configPath = (top == "/" ? "" : top) + "/.editorconfig";
        for (const auto& section : config->second->sections) {
            if (!section.glob.Matches(below))
                continue;
            for (const auto& line : section.lines)
                origins[line.key] = {line.value,
                                     ShownPath(configPath) + ":" + std::to_string(line.number)};
        }
    }
    for (auto& setting : settings) {
        const auto found = origins.find(Lowered(setting.key));
        if (found != origins.end() && found->second.first == Lowered(setting.value))
            setting.origin = found->second.second;
    }
}

// The file's full path, its folder made canonical (libeditorconfig wants a full path). The
// files of a walk share few folders, and making a folder canonical costs a system call for each
// of its components: each folder is made canonical once.
std::string EditorConfigResolver::FullPath(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string full;
    {
        std::lock_guard lock(mutex_);
        const auto known = folders_.find(folder);
        if (known != folders_.end())
            full = known->second;
    }
    if (full.empty()) {
        char* real = ::realpath(folder.c_str(), nullptr);
        if (!real)
            return "";
        full = real;
        std::free(real);
        std::lock_guard lock(mutex_);
        folders_.emplace(folder, full);
    }
    return (full == "/" ? full : full + "/") + name;
}

ResolvedSettings EditorConfigResolver::Resolve(const std::string& path) {
    ResolvedSettings resolved;
    const std::string full = FullPath(path);
    if (full.empty()) {
        resolved.error = "cannot find its folder for .editorconfig";
        return resolved;
    }
    editorconfig_handle handle = editorconfig_handle_init();
    if (!handle) {
        resolved.error = "out of memory reading .editorconfig";
        return resolved;
    }
    const int status = editorconfig_parse(full.c_str(), handle);
    if (status != 0) {
        const char* file = editorconfig_handle_get_err_file(handle);
        resolved.error = std::string(file ? ShownPath(file) : ".editorconfig") + ": " +
                         (status > 0 ? "cannot be parsed at line " + std::to_string(status)
                                     : editorconfig_get_error_msg(status));
        editorconfig_handle_destroy(handle);
        return resolved;
    }
    const int count = editorconfig_handle_get_name_value_count(handle);
    for (int i = 0; i < count; ++i) {
        const char *name = nullptr, *value = nullptr;
        editorconfig_handle_get_name_value(handle, i, &name, &value);
        resolved.settings.push_back({name ? name : "", value ? value : "", ""});
    }
    editorconfig_handle_destroy(handle);
    const auto slash = full.rfind('/');
    NameOrigins(full.substr(0, std::max<std::size_t>(1, slash)), resolved.settings,
                full.substr(slash + 1));
    return resolved;
}

}  // namespace cli
