// A file's facts are read in one pass over its lines; the settings are then decided per group of
// files by counting, for each setting, the files that follow each value. A type's section says
// only where the type parts from [*], since its files get both.
#include "cli/InferConfig.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "cli/IndentUnit.h"

namespace cli {

namespace {

// Counts how a line's indentation begins.
void NoteIndentation(std::string_view line, TextFacts& facts) {
    const std::size_t indent = line.find_first_not_of(" \t");
    if (indent == std::string_view::npos || indent == 0)
        return;  // blank, or not indented
    if (line[0] == '\t')
        ++facts.tabIndentedLines;
    else if (indent > 1)
        ++facts.spaceIndentedLines;
}

// Whether trimming would take blanks from the end of `line` (a line end not included).
bool HasTrailingBlanks(std::string_view line, bool hardLineBreaks) {
    if (line.empty())
        return false;
    const std::size_t last = line.find_last_not_of(" \t");
    if (last == std::string_view::npos)
        return true;  // a line of blanks alone loses them all
    const std::string_view run = line.substr(last + 1);
    if (run.empty())
        return false;
    // A hard line break: only spaces, at least two, after the line's text.
    return !(hardLineBreaks && run.size() >= 2 && run.find('\t') == std::string_view::npos);
}

// The start of a long text without its last line, which may be cut short, and without a final CR
// that may be the first half of a CR LF.
std::string_view WholeLines(std::string_view text) {
    std::size_t last = text.find_last_of("\r\n");
    if (last != std::string_view::npos && last + 1 == text.size() && text[last] == '\r')
        last = text.find_last_of("\r\n", last == 0 ? std::string_view::npos : last - 1);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

enum class Setting { IndentStyle, IndentSize, EndOfLine, InsertFinalNewline, TrimTrailing };
constexpr std::array kSettings = {Setting::IndentStyle, Setting::IndentSize, Setting::EndOfLine,
                                  Setting::InsertFinalNewline, Setting::TrimTrailing};

const char* KeyOf(Setting setting) {
    switch (setting) {
        case Setting::IndentStyle:
            return "indent_style";
        case Setting::IndentSize:
            return "indent_size";
        case Setting::EndOfLine:
            return "end_of_line";
        case Setting::InsertFinalNewline:
            return "insert_final_newline";
        case Setting::TrimTrailing:
            break;
    }
    return "trim_trailing_whitespace";
}

// "5 files with indented lines": the files a setting speaks of, as its comment counts them.
std::string FilesSpokenOf(std::size_t count, Setting setting) {
    const std::string files = count == 1 ? " file" : " files";
    switch (setting) {
        case Setting::IndentStyle:
            return std::to_string(count) + files + " with indented lines";
        case Setting::IndentSize:
            return std::to_string(count) + files + " indented with spaces by a clear unit";
        case Setting::EndOfLine:
            return std::to_string(count) + files + " with line ends";
        case Setting::InsertFinalNewline:
        case Setting::TrimTrailing:
            break;
    }
    return std::to_string(count) + " non-empty" + files;
}

// A file that follows no one value of a setting, since it holds more than one: counted among the
// files the setting speaks of, never among a value's followers.
constexpr const char* kHoldsSeveral = "";

// How one file bears on a setting: not at all, a value, or kHoldsSeveral.
std::optional<std::string> VoteOf(const TextFacts& facts, Setting setting) {
    switch (setting) {
        case Setting::IndentStyle:
            if (facts.tabIndentedLines == facts.spaceIndentedLines)
                return facts.tabIndentedLines ? std::optional<std::string>(kHoldsSeveral)
                                              : std::nullopt;
            return facts.tabIndentedLines > facts.spaceIndentedLines ? "tab" : "space";
        case Setting::IndentSize:
            if (facts.spaceIndentedLines <= facts.tabIndentedLines || !facts.spaceUnit)
                return std::nullopt;
            return std::to_string(facts.spaceUnit);
        case Setting::EndOfLine: {
            const int kinds = facts.lf + facts.crlf + facts.cr;
            if (kinds == 0)
                return std::nullopt;
            if (kinds > 1)
                return kHoldsSeveral;
            return facts.lf ? "lf" : facts.crlf ? "crlf" : "cr";
        }
        case Setting::InsertFinalNewline:
            if (facts.empty || !facts.wholeText)
                return std::nullopt;
            return facts.endsWithLineEnd ? "true" : "false";
        case Setting::TrimTrailing:
            break;
    }
    if (facts.empty)
        return std::nullopt;
    return facts.trailingBlanks ? "false" : "true";
}

// The files of one group that follow each value of a setting, out of those it speaks of.
struct Tally {
    std::map<std::string, std::size_t> followers;
    std::size_t files = 0;
};

struct Group {
    std::array<Tally, kSettings.size()> tallies;
    std::size_t files = 0;
    std::size_t unindented = 0;  // files without an indented line

    void Add(const TextFacts& facts) {
        if (facts.empty)
            return;  // says nothing of any setting, nor of having no indentation
        ++files;
        if (!facts.tabIndentedLines && !facts.spaceIndentedLines)
            ++unindented;
        for (const Setting setting : kSettings) {
            if (const auto vote = VoteOf(facts, setting)) {
                Tally& tally = tallies[static_cast<std::size_t>(setting)];
                ++tally.files;
                ++tally.followers[*vote];
            }
        }
    }

    void Add(const Group& other) {
        files += other.files;
        unindented += other.unindented;
        for (std::size_t i = 0; i < tallies.size(); ++i) {
            tallies[i].files += other.tallies[i].files;
            for (const auto& [value, count] : other.tallies[i].followers)
                tallies[i].followers[value] += count;
        }
    }

    const Tally& Of(Setting setting) const { return tallies[static_cast<std::size_t>(setting)]; }
};

struct Decision {
    enum class Kind { Silent, Value, Mixed } kind = Kind::Silent;
    std::string value;

    bool Is(const char* wanted) const { return kind == Kind::Value && value == wanted; }
};

Decision DecideFrom(const Tally& tally) {
    Decision decision;
    if (tally.files == 0)
        return decision;
    decision.kind = Decision::Kind::Mixed;
    for (const auto& [value, count] : tally.followers) {
        if (value != kHoldsSeveral && count * 100 >= kClearMajorityPercent * tally.files) {
            decision.kind = Decision::Kind::Value;
            decision.value = value;
        }
    }
    return decision;
}

// A group's settings. `inherited`: the [*] settings a type's files get unless it says otherwise.
std::array<Decision, kSettings.size()> Decide(
    const Group& group, const std::array<Decision, kSettings.size()>* inherited) {
    std::array<Decision, kSettings.size()> decisions;
    for (const Setting setting : kSettings)
        decisions[static_cast<std::size_t>(setting)] = DecideFrom(group.Of(setting));
    Decision& style = decisions[static_cast<std::size_t>(Setting::IndentStyle)];
    // Files that mostly have no indentation have no style to tell.
    if (2 * group.unindented > group.files)
        style = Decision();
    // A size is a number of spaces: it is told only where the files are indented with spaces.
    const bool spaces = style.Is("space") ||
                        (style.kind == Decision::Kind::Silent && inherited &&
                         (*inherited)[static_cast<std::size_t>(Setting::IndentStyle)].Is("space"));
    if (!spaces)
        decisions[static_cast<std::size_t>(Setting::IndentSize)] = Decision();
    return decisions;
}

// One setting's lines in a section: the value with its share, a note that it is mixed (unset
// where [*] sets it), or nothing.
struct PlannedLine {
    enum class Kind { Write, Unset, Note } kind;
    Setting setting;
    std::string value;
    bool operator==(const PlannedLine&) const = default;
};

std::vector<PlannedLine> Plan(const std::array<Decision, kSettings.size()>& decisions,
                              const std::array<Decision, kSettings.size()>* inherited) {
    std::vector<PlannedLine> lines;
    for (const Setting setting : kSettings) {
        const Decision& own = decisions[static_cast<std::size_t>(setting)];
        const Decision* above =
            inherited ? &(*inherited)[static_cast<std::size_t>(setting)] : nullptr;
        const bool aboveSets = above && above->kind == Decision::Kind::Value;
        if (own.kind == Decision::Kind::Value && !(aboveSets && above->value == own.value))
            lines.push_back({PlannedLine::Kind::Write, setting, own.value});
        else if (own.kind == Decision::Kind::Mixed)
            lines.push_back(
                {aboveSets ? PlannedLine::Kind::Unset : PlannedLine::Kind::Note, setting, ""});
    }
    return lines;
}

bool WritesAnything(const std::vector<PlannedLine>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const PlannedLine& line) {
        return line.kind != PlannedLine::Kind::Note;
    });
}

// Rounded down, so that 100% means every file.
std::string Percent(std::size_t part, std::size_t whole) {
    return std::to_string(part * 100 / whole) + "%";
}

// "tab in 3, space in 2 of 5 files with indented lines": how a mixed setting's files part.
std::string Parting(const Tally& tally, Setting setting) {
    std::vector<std::pair<std::string, std::size_t>> values(tally.followers.begin(),
                                                            tally.followers.end());
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [value, count] : values) {
        const std::string shown = value != kHoldsSeveral            ? value
                                  : setting == Setting::IndentStyle ? "tab and space"
                                                                    : "several";
        text += (text.empty() ? "" : ", ") + shown + " in " + std::to_string(count);
    }
    return text + " of " + FilesSpokenOf(tally.files, setting);
}

std::string SectionText(const std::string& header, const std::vector<PlannedLine>& lines,
                        const Group& group) {
    std::string text = "[" + header + "]\n";
    for (const PlannedLine& line : lines) {
        const Tally& tally = group.Of(line.setting);
        const std::string key = KeyOf(line.setting);
        if (line.kind == PlannedLine::Kind::Write) {
            const std::size_t followers = tally.followers.at(line.value);
            text += "# " + std::to_string(followers) + " of " +
                    FilesSpokenOf(tally.files, line.setting) + " (" +
                    Percent(followers, tally.files) + ")\n" + key + " = " + line.value + "\n";
        } else {
            text += "# " + key + " is mixed: " + Parting(tally, line.setting) + "; none reaches " +
                    std::to_string(kClearMajorityPercent) + "%\n";
            if (line.kind == PlannedLine::Kind::Unset)
                text += key + " = unset\n";
        }
    }
    return text;
}

// Types that share a section: their names as the section's glob joins them.
struct JoinedTypes {
    std::vector<std::string> sections;  // sorted: "*.c", "*.h"
    std::vector<PlannedLine> lines;
    Group group;

    std::string Header() const {
        if (sections.size() == 1)
            return sections.front();
        std::string extensions;
        for (const std::string& section : sections)
            extensions += (extensions.empty() ? "" : ",") + section.substr(2);
        return "*.{" + extensions + "}";
    }
};

bool IsExtensionSection(const std::string& section) {
    return section.starts_with("*.");
}

}  // namespace

TextFacts FactsOfText(std::string_view text, bool wholeText, bool hardLineBreaks) {
    TextFacts facts;
    facts.wholeText = wholeText;
    facts.empty = wholeText && text.empty();
    facts.endsWithLineEnd =
        wholeText && !text.empty() && (text.back() == '\n' || text.back() == '\r');
    if (!wholeText)
        text = WholeLines(text);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line = text.substr(at, end - at);
        NoteIndentation(line, facts);
        facts.trailingBlanks = facts.trailingBlanks || HasTrailingBlanks(line, hardLineBreaks);
        if (end == text.size())
            break;
        if (text[end] == '\n') {
            facts.lf = true;
            at = end + 1;
        } else if (end + 1 < text.size() && text[end + 1] == '\n') {
            facts.crlf = true;
            at = end + 2;
        } else {
            facts.cr = true;
            at = end + 1;
        }
    }
    if (facts.spaceIndentedLines > facts.tabIndentedLines) {
        const InferredUnit unit = InferIndentUnit(text);
        if (unit.outcome == InferredUnit::Outcome::Inferred)
            facts.spaceUnit = unit.width;
    }
    return facts;
}

std::string SectionOfPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string_view type = dot == std::string_view::npos ? name : name.substr(dot + 1);
    const bool plain = !type.empty() && std::all_of(type.begin(), type.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '+' || c == '-';
    });
    if (!plain)
        return {};
    return dot == std::string_view::npos ? std::string(name) : "*." + std::string(type);
}

std::string InferredEditorConfig(const std::vector<InferredFile>& files) {
    Group all;
    std::map<std::string, Group> types;  // sorted by section name
    for (const InferredFile& file : files) {
        all.Add(file.facts);
        const std::string section = SectionOfPath(file.path);
        if (!section.empty())
            types[section].Add(file.facts);
    }
    if (all.files == 0)
        return "root = true\n";
    const auto root = Decide(all, nullptr);

    std::vector<JoinedTypes> joined;
    for (const auto& [name, group] : types) {
        std::vector<PlannedLine> lines = Plan(Decide(group, &root), &root);
        if (!WritesAnything(lines))
            continue;
        const std::string& section = name;  // a lambda may not capture a structured binding
        auto same = std::find_if(joined.begin(), joined.end(), [&](const JoinedTypes& other) {
            return other.lines == lines && IsExtensionSection(section) &&
                   IsExtensionSection(other.sections.front());
        });
        if (same == joined.end()) {
            joined.push_back({{section}, std::move(lines), group});
        } else {
            same->sections.push_back(section);
            same->group.Add(group);
        }
    }

    std::string text = "# Inferred by vyn-convert --infer-config from " +
                       std::to_string(all.files) + (all.files == 1 ? " text file" : " text files") +
                       ". A setting is written\n# where at least " +
                       std::to_string(kClearMajorityPercent) +
                       "% of the files it speaks of follow it; the line above gives their share.\n"
                       "root = true\n\n";
    text += SectionText("*", Plan(root, nullptr), all);
    for (const JoinedTypes& types : joined)
        text += "\n" + SectionText(types.Header(), types.lines, types.group);
    return text;
}

}  // namespace cli
