// libeditorconfig resolves the settings (section globs, nearer files, root = true); it does not
// say where a setting came from. To name the line, the .editorconfig files on the way to the
// root are read once more, each section's glob compiled (EditorConfigGlob.h), and the sections that
// match the file replayed in the order the format applies them: the last line to set a key is
// its origin. The settings applied are always libeditorconfig's; a line is named only when its
// value is the one libeditorconfig gave, else just the value is shown.
#include "cli/EditorConfig.h"

#include "cli/OptionTable.h"
#include "cli/TabStopList.h"

#include <editorconfig/editorconfig.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>

using engine::ByteOrderMark;
using engine::ColumnRules;
using engine::LineEndForm;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using engine::TextOptions;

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

std::optional<unsigned> Number(const std::string& text) {
    unsigned value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string Note(const EditorConfigSetting& setting) {
    std::string note = setting.key + " = " + setting.value;
    if (!setting.origin.empty())
        note += ", " + setting.origin;
    return note;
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

FileRules RulesFor(const ResolvedSettings& settings, const CommandLine& line) {
    FileRules rules;
    rules.options = TextOptionsOf(line);
    if (settings.settings.empty()) {
        rules.leaveAlone = true;
        return rules;
    }
    TextOptions& options = rules.options;
    const auto* style = settings.Find("indent_style");
    if (style && style->value != "space" && style->value != "tab")
        style = nullptr;
    if (style) {
        // A project's indentation is what its editors show: the editor's rules apply, whichever
        // of the file and the command line chose the direction; to whole lines when the command
        // line asks for them.
        options.leadingOnly = !(line.given.rules && line.rules == ColumnRules::Editor);
        options.rules = ColumnRules::Editor;
        if (!line.given.direction) {
            options.conversion.direction = style->value == "space" ? TabsToSpaces : SpacesToTabs;
            rules.notes.indent = Note(*style);
        }
    } else if (!line.given.direction) {
        options.keepIndentation = true;  // the project says nothing of its indentation
    }
    if (!line.given.width && !options.keepIndentation) {
        const auto* width = settings.Find("tab_width");
        const auto* size = settings.Find("indent_size");
        if (!width || !Number(width->value))
            width = size && Number(size->value) ? size : nullptr;
        if (width) {
            const unsigned value = *Number(width->value);
            const unsigned low = options.EditorColumns() ? 1 : 2,
                           high = options.EditorColumns() ? 32 : 8;
            if (value < low || value > high) {
                rules.problem = width->key + " = " + width->value + " (" + width->origin +
                                ") is out of range (" + std::to_string(low) + " to " +
                                std::to_string(high) + ")";
            } else {
                options.conversion.tabWidth = static_cast<std::uint8_t>(value);
                rules.widthSet = true;
            }
        } else if (options.leadingOnly && options.conversion.direction == SpacesToTabs) {
            rules.inferWidth = true;
        }
    }
    if (!line.given.trim) {
        if (const auto* trim = settings.Find("trim_trailing_whitespace")) {
            options.hygiene.trimTrailing = trim->value == "true";
            if (options.hygiene.trimTrailing)
                rules.notes.trailing = Note(*trim);
        }
    }
    if (!line.given.eol) {
        if (const auto* eol = settings.Find("end_of_line")) {
            options.hygiene.lineEnds = eol->value == "lf"     ? LineEndForm::Lf
                                       : eol->value == "crlf" ? LineEndForm::CrLf
                                       : eol->value == "cr"   ? LineEndForm::Cr
                                                              : LineEndForm::Keep;
            if (options.hygiene.lineEnds != LineEndForm::Keep)
                rules.notes.eol = Note(*eol);
        }
    }
    if (!line.given.finalNewline) {
        if (const auto* final = settings.Find("insert_final_newline")) {
            // false: the file must not end with a line end.
            options.hygiene.addFinalNewline = final->value == "true";
            options.hygiene.removeFinalLineEnds = final->value == "false";
            if (options.hygiene.addFinalNewline || options.hygiene.removeFinalLineEnds)
                rules.notes.finalNewline = Note(*final);
        }
    }
    if (const auto* charset = settings.Find("charset")) {
        // utf-8 is written without a byte order mark, utf-8-bom with one. A latin1 file's bytes
        // are its characters, one column each; blanks are the same bytes in it. UTF-16 is not
        // text vyn-convert reads: its blanks are two bytes, one of them zero.
        const bool utf8 = charset->value == "utf-8", marked = charset->value == "utf-8-bom";
        if (utf8 || marked) {
            options.hygiene.byteOrderMark = marked ? ByteOrderMark::Add : ByteOrderMark::Remove;
            rules.unfixable.utf8Only = true;
            rules.notes.charset = rules.unfixable.charsetNote = Note(*charset);
        } else if (charset->value == "latin1") {
            rules.unfixable.latin1 = true;
        } else if (charset->value == "utf-16be" || charset->value == "utf-16le") {
            rules.notText =
                Note(*charset) + ": UTF-16 is not text vyn-convert converts; left alone";
        }
    }
    if (const auto* length = settings.Find("max_line_length")) {
        // "off", or any value that is no number of columns, sets no limit.
        const std::optional<unsigned> columns = Number(length->value);
        if (columns && *columns > 0) {
            rules.unfixable.maxLineLength = *columns;
            rules.unfixable.lengthNote = Note(*length);
        }
    }
    return rules;
}

std::string OverridingOptions(const CommandLine& line) {
    using A = OptionAction;
    std::vector<std::string> named;
    if (line.given.direction)
        named.push_back(
            OptionWord(line.options.direction == SpacesToTabs ? A::ToTabs : A::ToSpaces));
    if (line.given.rules)
        named.push_back(
            OptionWord(A::Rules, line.rules == ColumnRules::Editor ? "editor" : "window"));
    if (line.given.width && line.tabStops.IsList())
        named.push_back(OptionWord(A::TabStops, TabStopListText(line.tabStops)));
    else if (line.given.width)
        named.push_back(OptionWord(A::Width, std::to_string(line.options.tabWidth)));
    if (line.given.trim)
        named.push_back(OptionWord(A::TrimTrailing));
    if (line.given.eol)
        named.push_back(OptionWord(A::LineEnds, LineEndsValue(line.hygiene.lineEnds)));
    if (line.given.finalNewline)
        named.push_back(OptionWord(A::FinalNewline, FinalNewlineValue(line.hygiene)));
    std::string text;
    for (const auto& option : named)
        text += (text.empty() ? "" : ", ") + option;
    return text;
}

std::string DescribeSettings(const std::string& path, const ResolvedSettings& settings,
                             const CommandLine& line) {
    std::string text;
    if (!settings.error.empty())
        return path + ": " + settings.error + "\n";
    if (settings.settings.empty())
        return path + ": no .editorconfig section matches; vyn-convert leaves it alone\n";
    for (const auto& setting : settings.settings) {
        text += setting.key + " = " + setting.value;
        text += setting.origin.empty() ? "\n" : "  (" + setting.origin + ")\n";
    }
    const FileRules rules = RulesFor(settings, line);
    const TextOptions& chosen = rules.options;
    using A = OptionAction;
    std::vector<std::string> words;
    if (chosen.keepIndentation) {
        words.push_back("indentation kept");
    } else {
        if (chosen.leadingOnly)
            words.push_back(OptionWord(A::LeadingOnly));
        else if (chosen.rules == ColumnRules::Editor)
            words.push_back(OptionWord(A::Rules, "editor"));
        words.push_back(
            OptionWord(chosen.conversion.direction == SpacesToTabs ? A::ToTabs : A::ToSpaces));
        words.push_back(chosen.tabStops.IsList()
                            ? LetterWord(A::TabStops, TabStopListText(chosen.tabStops))
                            : LetterWord(A::Width, std::to_string(chosen.conversion.tabWidth)));
        if (chosen.leadingOnly && chosen.fromWidth)
            words.push_back(OptionWord(A::FromWidth, std::to_string(chosen.fromWidth)));
    }
    if (chosen.hygiene.trimTrailing)
        words.push_back(OptionWord(A::TrimTrailing));
    if (chosen.hygiene.lineEnds != LineEndForm::Keep)
        words.push_back(OptionWord(A::LineEnds, LineEndsValue(chosen.hygiene.lineEnds)));
    if (std::string_view(FinalNewlineValue(chosen.hygiene)) != "keep")
        words.push_back(OptionWord(A::FinalNewline, FinalNewlineValue(chosen.hygiene)));
    std::string options;
    for (const auto& word : words)
        options += (options.empty() ? "" : " ") + word;
    text += "vyn-convert: " + options + "\n";
    if (rules.options.hygiene.byteOrderMark != ByteOrderMark::Keep)
        text +=
            std::string("vyn-convert: the byte order mark ") +
            (rules.options.hygiene.byteOrderMark == ByteOrderMark::Add ? "written" : "taken away") +
            "\n";
    if (rules.unfixable.Any()) {
        std::string checks;
        if (rules.unfixable.maxLineLength)
            checks =
                "lines of at most " + std::to_string(rules.unfixable.maxLineLength) + " columns";
        if (rules.unfixable.utf8Only)
            checks += std::string(checks.empty() ? "" : " and ") + "UTF-8 text";
        text += "vyn-convert: --check and --diff look for " + checks + " (not fixed)\n";
    }
    if (!rules.problem.empty())
        text += "vyn-convert: not converted: " + rules.problem + "\n";
    if (!rules.notText.empty())
        text += "vyn-convert: " + rules.notText + "\n";
    return text;
}
