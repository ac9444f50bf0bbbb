// Finding a file's .editorconfig settings and the line each came from. The files are read the way
// libeditorconfig reads them (its line reader's limits, comments, `=` or `:`, the lengths past
// which a line is passed over, the first bad line making the whole file an error) and applied in
// its order: from the outermost file that counts down to the nearest, each file's sections in
// order, a later match winning; `root = true` drops what came before it. Each .editorconfig is
// read once per resolver and each folder's chain of them found once, where libeditorconfig reads
// every file up to `/` again for each file; the search stops at a file saying root = true, whose
// parents could only be dropped. The section globs are EditorConfigGlob.h's, which never
// backtrack. What the settings mean for the conversion is EditorConfig.cpp's.
#include "cli/EditorConfigResolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace cli {

namespace {

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The blanks of the C locale's isspace, which libeditorconfig's reader uses.
bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        c = Lower(c);
    return lowered;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && Blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Where `wanted` is in `text`, or a comment (`;` or `#` after a blank) begins, or its end.
std::size_t WantedOrComment(std::string_view text, char wanted) {
    bool blank = false;
    std::size_t at = 0;
    for (; at < text.size() && text[at] != wanted; ++at) {
        if (blank && (text[at] == ';' || text[at] == '#'))
            break;
        blank = Blank(text[at]);
    }
    return at;
}

// The last ']' before a comment, or npos.
std::size_t SectionEnd(std::string_view text) {
    std::size_t end = std::string_view::npos;
    bool blank = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (blank && (text[at] == ';' || text[at] == '#'))
            break;
        if (text[at] == ']')
            end = at;
        blank = Blank(text[at]);
    }
    return end;
}

// The properties whose values libeditorconfig lowers; any other value is kept as written.
bool WordValued(std::string_view key) {
    return key == "end_of_line" || key == "indent_style" || key == "indent_size" ||
           key == "insert_final_newline" || key == "trim_trailing_whitespace" || key == "charset";
}

// libeditorconfig's limits: a line is read in pieces of at most this many bytes, each counted as
// a line of its own; a section name, key or value longer than these is passed over.
constexpr std::size_t kLinePiece = 4999;
constexpr std::size_t kLongestSection = 4096;
constexpr std::size_t kLongestKey = 1024;
constexpr std::size_t kLongestValue = 4096;

// A .editorconfig holds a few sections: one this large is no project's settings, and is not
// held in memory whole (a sparse file in a shared folder could be terabytes of zeros).
constexpr std::size_t kLargestConfig = 16u << 20;
const char* const kConfigTooLarge = ": is larger than 16 MiB, too large for an .editorconfig";

enum class ReadOutcome { Read, PassedOver, TooLarge };

// The whole file, or nothing when it cannot be opened (libeditorconfig passes over such a file,
// as it does one it opens but cannot read, a folder). What is no plain file (a pipe, a device)
// is passed over too: it could make the run wait for ever.
ReadOutcome ReadWhole(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return ReadOutcome::PassedOver;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return ReadOutcome::PassedOver;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (text.size() + static_cast<std::size_t>(got) > kLargestConfig) {
            ::close(fd);
            text.clear();
            return ReadOutcome::TooLarge;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ReadOutcome::Read;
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

EditorConfigResolver::ConfigFile EditorConfigResolver::Parse(const std::string& text,
                                                             std::string shown) {
    ConfigFile file;
    file.exists = true;
    file.shown = std::move(shown);
    file.sections.emplace_back().preamble = true;
    std::size_t number = 0;  // pieces read, which libeditorconfig counts as lines
    std::size_t textLine = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (at == 0 || text[at - 1] == '\n')
            ++textLine;
        std::size_t end = std::min(text.size(), at + kLinePiece);
        const std::size_t newline = text.find('\n', at);
        if (newline != std::string::npos && newline < end)
            end = newline + 1;
        std::string_view line(text.data() + at, end - at);
        at = end;
        ++number;
        line = line.substr(0, line.find('\0'));  // the reader's lines are C strings
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        line = Trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const std::size_t close = SectionEnd(line.substr(1));
            if (close == std::string_view::npos) {
                file.badLine = file.badLine ? file.badLine : number;
                continue;
            }
            if (close > kLongestSection)
                continue;  // its lines count for the section before it
            Section& section = file.sections.emplace_back();
            section.preamble = close == 0;
            if (!section.preamble) {
                const std::string_view glob = line.substr(1, close);
                section.glob = EditorConfigGlob(glob);
                section.nameOnly = glob.find_first_of("/[") == std::string_view::npos &&
                                   glob.find("**") == std::string_view::npos;
            }
            continue;
        }
        std::size_t split = WantedOrComment(line, '=');
        if (split == line.size() || line[split] != '=')
            split = WantedOrComment(line, ':');
        if (split == line.size() || (line[split] != '=' && line[split] != ':')) {
            file.badLine = file.badLine ? file.badLine : number;
            continue;
        }
        const std::string_view key = Trimmed(line.substr(0, split));
        std::string_view value = Trimmed(line.substr(split + 1));
        value = Trimmed(value.substr(0, WantedOrComment(value, '\0')));
        if (key.size() > kLongestKey || value.size() > kLongestValue)
            continue;
        Section& section = file.sections.back();
        if (section.preamble) {
            if (SameIgnoringCase(key, "root") && SameIgnoringCase(value, "true"))
                section.clears = file.root = true;
            continue;
        }
        std::string lowered = Lowered(key);
        const bool word = WordValued(lowered);
        section.lines.push_back(
            {std::move(lowered), word ? Lowered(value) : std::string(value), textLine});
    }
    return file;
}

struct EditorConfigResolver::Folder {
    std::string canonical;
    struct Config {
        const ConfigFile* file;
        std::size_t below;  // where a path below the file's folder starts in a full path
    };
    std::vector<Config> chain;  // outermost first
    std::string error;          // the outermost file's first bad line
};

EditorConfigResolver::EditorConfigResolver() = default;
EditorConfigResolver::~EditorConfigResolver() = default;

const EditorConfigResolver::Folder* EditorConfigResolver::CanonicalFolder(
    const std::string& canonical) {
    // Called with mutex_ held exclusively.
    if (const auto known = canonical_.find(canonical); known != canonical_.end())
        return known->second.get();
    auto folder = std::make_unique<Folder>();
    folder->canonical = canonical;
    const std::string configPath = (canonical == "/" ? "" : canonical) + "/.editorconfig";
    ConfigFile* own = nullptr;
    std::string text;
    const ReadOutcome read = ReadWhole(configPath, text);
    if (read == ReadOutcome::Read) {
        auto file = std::make_unique<ConfigFile>(Parse(text, ShownPath(configPath)));
        own = file.get();
        files_.emplace(configPath, std::move(file));
    }
    if ((!own || !own->root) && canonical != "/") {
        const auto slash = canonical.rfind('/');
        const Folder* parent = CanonicalFolder(slash == 0 ? "/" : canonical.substr(0, slash));
        folder->chain = parent->chain;
        folder->error = parent->error;
    }
    if (read == ReadOutcome::TooLarge && folder->error.empty())
        folder->error = ShownPath(configPath) + kConfigTooLarge;
    if (own) {
        folder->chain.push_back({own, canonical == "/" ? 1 : canonical.size() + 1});
        if (folder->error.empty() && own->badLine)
            folder->error =
                own->shown + ": cannot be parsed at line " + std::to_string(own->badLine);
    }
    return canonical_.emplace(canonical, std::move(folder)).first->second.get();
}

// The folder as the walk names it, made canonical once (libeditorconfig matches globs against the
// full path): the files of a walk share few folders.
const EditorConfigResolver::Folder* EditorConfigResolver::FolderOf(const std::string& named) {
    {
        std::shared_lock lock(mutex_);
        if (const auto known = named_.find(named); known != named_.end())
            return known->second;
    }
    // A folder in a known folder that is no link is that folder's canonical path and its name:
    // one look instead of one for each component.
    std::string canonical;
    const auto slash = named.rfind('/');
    const std::string last = named.substr(slash == std::string::npos ? 0 : slash + 1);
    struct stat status;
    if (slash != std::string::npos && slash > 0 && !last.empty() && last != "." && last != ".." &&
        ::lstat(named.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        if (const Folder* parent = FolderOf(named.substr(0, slash)))
            canonical = (parent->canonical == "/" ? "" : parent->canonical) + "/" + last;
    }
    if (canonical.empty()) {
        char* real = ::realpath(named.c_str(), nullptr);
        if (!real)
            return nullptr;
        canonical = real;
        std::free(real);
    }
    std::unique_lock lock(mutex_);
    const Folder* folder = CanonicalFolder(canonical);
    named_.emplace(named, folder);
    return folder;
}

ResolvedSettings EditorConfigResolver::Resolve(const std::string& path) {
    ResolvedSettings resolved;
    const auto slash = path.rfind('/');
    const std::string named = slash == std::string::npos ? "."
                              : slash == 0               ? "/"
                                                         : path.substr(0, slash);
    const Folder* folder = FolderOf(named);
    if (!folder) {
        resolved.error = "cannot find its folder for .editorconfig";
        return resolved;
    }
    if (!folder->error.empty()) {
        resolved.error = folder->error;
        return resolved;
    }
    // Files and folders once read are never changed or dropped: the rest needs no lock.
    const std::string full = (folder->canonical == "/" ? "" : folder->canonical) + "/" +
                             (slash == std::string::npos ? path : path.substr(slash + 1));
    auto& settings = resolved.settings;
    struct Source {
        const Line* line = nullptr;
        const ConfigFile* file = nullptr;
    };
    std::vector<Source> sources;  // beside settings: the line that last set each
    const auto set = [&](std::string_view key, std::string_view value, Source source) {
        for (std::size_t i = 0; i < settings.size(); ++i) {
            if (settings[i].key == key) {
                settings[i].value = value;
                sources[i] = source;
                return;
            }
        }
        settings.push_back({std::string(key), std::string(value), ""});
        sources.push_back(source);
    };
    const auto find = [&](std::string_view key) -> EditorConfigSetting* {
        for (auto& setting : settings) {
            if (setting.key == key)
                return &setting;
        }
        return nullptr;
    };
    const std::string_view name = std::string_view(full).substr(full.rfind('/') + 1);
    for (const auto& config : folder->chain) {
        const std::string_view below = std::string_view(full).substr(config.below);
        for (const auto& section : config.file->sections) {
            if (section.preamble) {
                if (section.clears) {
                    settings.clear();
                    sources.clear();
                }
                continue;
            }
            if (!section.glob.Matches(section.nameOnly ? name : below))
                continue;
            for (const auto& line : section.lines)
                set(line.key, line.value, {&line, config.file});
        }
    }
    // The values libeditorconfig fills in: indent_size from a tab indent_style (and then from
    // tab_width), tab_width from a number of columns in indent_size.
    const auto* style = find("indent_style");
    if (style && style->value == "tab" && !find("indent_size"))
        set("indent_size", "tab", {});
    const auto* size = find("indent_size");
    const auto* width = find("tab_width");
    if (size && width && size->value == "tab")
        set("indent_size", std::string(width->value), sources[size - settings.data()]);
    size = find("indent_size");
    if (size && !find("tab_width") && size->value != "tab")
        set("tab_width", std::string(size->value), {});
    // A line is named where it gave the value the setting ends with.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Source& source = sources[i];
        if (source.line && SameIgnoringCase(source.line->value, settings[i].value))
            settings[i].origin = source.file->shown + ":" + std::to_string(source.line->number);
    }
    return resolved;
}

}  // namespace cli
