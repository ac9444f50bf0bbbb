// What a file's .editorconfig settings mean for vyn-convert: the options for the file, with the
// command line's winning where it named them, the rule each finding names, the checks no
// conversion fixes, and what --print-config shows. Finding the settings and the lines they come
// from is EditorConfigResolver.cpp's.
#include "cli/EditorConfig.h"

#include "cli/OptionTable.h"
#include "cli/TabStopList.h"

#include <charconv>
#include <optional>

namespace cli {

using engine::ByteOrderMark;
using engine::ColumnRules;
using engine::LineEndForm;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using engine::TextOptions;

namespace {

// Works out what one file's resolved .editorconfig settings mean for conversion. RulesFor starts
// from the command line's options and lets each setting decide only what the command line did not
// name; it also records the notes, problems and unconvertible charsets it meets. OverridingOptions
// lists the command-line options that take precedence over settings. DescribeSettings calls
// RulesFor itself, so what --print-config prints is the same set of options a conversion would
// use. Number parses a setting strictly, and Note formats the "key = value, origin" text that
// findings cite.
std::optional<unsigned> Number(const std::string& text) {
    unsigned value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits, so "8px", " 8", "+8" and "-1" all give nullopt. A value past
    // unsigned's range gives result_out_of_range and is refused too.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// For example, "indent_style = tab", followed by ", " and the origin only when the origin is
// known.
std::string Note(const EditorConfigSetting& setting) {
    std::string note = setting.key + " = " + setting.value;
    if (!setting.origin.empty())
        note += ", " + setting.origin;
    return note;
}

}  // namespace

FileRules RulesFor(const ResolvedSettings& settings, const CommandLine& line) {
    FileRules rules;
    rules.options = TextOptionsOf(line);
    // Without a matching section the options stay the command line's, but the caller is told to
    // leave the file alone.
    if (settings.settings.empty()) {
        rules.leaveAlone = true;
        return rules;
    }
    TextOptions& options = rules.options;
    const auto* style = settings.Find("indent_style");
    // Any other indent_style value, such as "unset", counts as no indent_style at all.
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
            // The note is recorded only when the file, not the command line, chose the direction.
            rules.notes.indent = Note(*style);
        }
    } else if (!line.given.direction) {
        // With kept indentation, the width below is never read.
        options.keepIndentation = true;  // the project says nothing of its indentation
    }
    if (!line.given.width && !options.keepIndentation) {
        const auto* width = settings.Find("tab_width");
        const auto* size = settings.Find("indent_size");
        // tab_width is preferred. indent_size is used only when tab_width is missing or not a
        // number, so "tab_width = 4, indent_size = 2" gives 4, and "indent_size = tab" gives no
        // width.
        if (!width || !Number(width->value))
            width = size && Number(size->value) ? size : nullptr;
        if (width) {
            const unsigned value = *Number(width->value);
            // With editor columns the range is 1 to 32, otherwise 2 to 8. So tab_width = 12
            // without editor columns becomes a problem, and the width stays the command line's.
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
            // The width is inferred only when no setting gives one and leading indentation is
            // being turned into tabs.
            rules.inferWidth = true;
        }
    }
    if (!line.given.trim) {
        if (const auto* trim = settings.Find("trim_trailing_whitespace")) {
            // Any value other than "true" switches trimming off, even if the command line's
            // default had it on.
            options.hygiene.trimTrailing = trim->value == "true";
            if (options.hygiene.trimTrailing)
                rules.notes.trailing = Note(*trim);
        }
    }
    if (!line.given.eol) {
        if (const auto* eol = settings.Find("end_of_line")) {
            // Values it does not recognise, such as "unset", leave line ends as they are, and no
            // note is made.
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
            // For any value other than "true" or "false", both flags stay off and the final line
            // end is kept as it is.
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
            // Plain utf-8 removes a byte order mark, and utf-8-bom adds one.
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
    // The command line cannot override this setting; it only feeds the checks.
    if (const auto* length = settings.Find("max_line_length")) {
        // "off", or any value that is no number of columns, sets no limit.
        const std::optional<unsigned> columns = Number(length->value);
        // A value of 0 sets no limit, the same as "off".
        if (columns && *columns > 0) {
            rules.unfixable.maxLineLength = *columns;
            rules.unfixable.lengthNote = Note(*length);
        }
    }
    return rules;
}

std::string OverridingOptions(const CommandLine& line) {
    using A = OptionAction;
    // The options are listed in a fixed order (direction, rules, tab stops or width, trimming,
    // line ends, final newline) and joined with ", ".
    std::vector<std::string> named;
    if (line.given.direction)
        named.push_back(
            OptionWord(line.options.direction == SpacesToTabs ? A::ToTabs : A::ToSpaces));
    if (line.given.rules)
        named.push_back(
            OptionWord(A::Rules, line.rules == ColumnRules::Editor ? "editor" : "window"));
    // When the width was given as a tab stop list, the list is shown in place of a single width.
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
    // An error in resolving the settings replaces the whole description.
    if (!settings.error.empty())
        return path + ": " + settings.error + "\n";
    if (settings.settings.empty())
        return path + ": no .editorconfig section matches; vyn-convert leaves it alone\n";
    for (const auto& setting : settings.settings) {
        text += setting.key + " = " + setting.value;
        text += setting.origin.empty() ? "\n" : "  (" + setting.origin + ")\n";
    }
    // The options are recomputed here, so the printed line matches what a conversion would apply.
    const FileRules rules = RulesFor(settings, line);
    const TextOptions& chosen = rules.options;
    using A = OptionAction;
    std::vector<std::string> words;
    // When indentation is kept, no direction, rules or width words are shown.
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
        // fromWidth is shown only with leading-only conversion.
        if (chosen.leadingOnly && chosen.fromWidth)
            words.push_back(OptionWord(A::FromWidth, std::to_string(chosen.fromWidth)));
    }
    if (chosen.hygiene.trimTrailing)
        words.push_back(OptionWord(A::TrimTrailing));
    if (chosen.hygiene.lineEnds != LineEndForm::Keep)
        words.push_back(OptionWord(A::LineEnds, LineEndsValue(chosen.hygiene.lineEnds)));
    // "keep" means the final line end is left as it is, so nothing is printed for it.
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
        // When both checks apply, the output reads, for example, "lines of at most 100 columns and
        // UTF-8 text".
        if (rules.unfixable.utf8Only)
            checks += std::string(checks.empty() ? "" : " and ") + "UTF-8 text";
        text += "vyn-convert: --check and --diff look for " + checks + " (not fixed)\n";
    }
    // The problem is printed after the options line, so the options are still shown even when the
    // file will not be converted.
    if (!rules.problem.empty())
        text += "vyn-convert: not converted: " + rules.problem + "\n";
    if (!rules.notText.empty())
        text += "vyn-convert: " + rules.notText + "\n";
    return text;
}

}  // namespace cli
