// git's whitespace classes: tab-in-indent (indentation must not hold tabs: spaces),
// indent-with-non-tab (indentation of 8 or more spaces is an error: tabs), blank-at-eol and
// trailing-space (trailing blanks are errors: trim), cr-at-eol (a CR before LF is no error: line
// ends kept), blank-at-eof (blank lines at the end are errors: dropped), tabwidth=N. A class
// written with '-' switches the check off.
#include "cli/GitAttributes.h"

#include <string_view>

namespace cli {

using engine::LineEndForm;
using engine::SpacesToTabs;
using engine::TabsToSpaces;
using engine::TextOptions;

namespace {

bool IsSet(const GitAttributes::Attribute& attribute) {
    return attribute.state == GitAttributes::State::Set;
}

bool IsUnset(const GitAttributes::Attribute& attribute) {
    return attribute.state == GitAttributes::State::Unset;
}

}  // namespace

// Builds the list in a fixed order (whitespace, text, eol, linguist-generated, linguist-vendored)
// and skips unspecified ones, so a file with only eol set to the value crlf gives the single entry
// "eol=crlf".
std::vector<std::string> SpecifiedAttributes(const GitAttributes& attributes) {
    const std::pair<const char*, const GitAttributes::Attribute*> named[] = {
        {"whitespace", &attributes.whitespace},
        {"text", &attributes.text},
        {"eol", &attributes.eol},
        {"linguist-generated", &attributes.generated},
        {"linguist-vendored", &attributes.vendored}};
    std::vector<std::string> written;
    for (const auto& [name, attribute] : named) {
        switch (attribute->state) {
            case GitAttributes::State::Set:
                written.emplace_back(name);
                break;
            case GitAttributes::State::Unset:
                written.push_back(std::string("-") + name);
                break;
            case GitAttributes::State::Value:
                written.push_back(std::string(name) + "=" + attribute->value);
                break;
            case GitAttributes::State::Unspecified:
                break;
        }
    }
    return written;
}

// The order of the checks decides the reason given: -whitespace is reported before -text, and
// nothing is reported at all when the attributes were not read from a work tree.
std::string LeftAloneByAttributes(const GitAttributes& attributes, bool walked) {
    if (!attributes.known)
        return {};
    if (IsUnset(attributes.whitespace))
        return "git attribute -whitespace; left alone";
    if (IsUnset(attributes.text))
        return "git attribute -text or binary; left alone";
    if (!walked)
        return {};  // named one by one, generated and vendored files are converted
    if (IsSet(attributes.generated))
        return "git attribute linguist-generated; passed over";
    if (IsSet(attributes.vendored))
        return "git attribute linguist-vendored; passed over";
    return {};
}

// Walks the comma-separated whitespace classes left to right, then eol. Each class changes only
// the rules its RuleSources flags leave open, and what is applied is recorded through note.
AppliedAttributes ApplyGitAttributes(const GitAttributes& attributes, const RuleSources& sources,
                                     TextOptions& options) {
    AppliedAttributes applied;
    std::string& said = applied.said;
    // The first note opens the message and later ones are joined with commas, as in "git
    // attributes: tab-in-indent, eol=lf".
    const auto note = [&said](const std::string& what) {
        said += (said.empty() ? "git attributes: " : ", ") + what;
    };
    if (attributes.known && attributes.whitespace.state == GitAttributes::State::Value) {
        std::string_view classes = attributes.whitespace.value;
        while (!classes.empty()) {
            const auto comma = classes.find(',');
            const std::string_view entry = classes.substr(0, comma);
            // The last entry has no comma, so classes becomes empty and the loop ends. An empty
            // entry, as from ",,", matches no class and is passed over.
            classes =
                comma == std::string_view::npos ? std::string_view() : classes.substr(comma + 1);
            const bool off = entry.starts_with('-');
            const std::string_view name = off ? entry.substr(1) : entry;
            if (name == "tab-in-indent" || name == "indent-with-non-tab") {
                // A direction given on the command line wins even over a switched-off class.
                if (sources.directionGiven)
                    continue;
                // A switched-off class wins whatever its position. With
                // "tab-in-indent,-tab-in-indent" the second entry sets keepIndentation after the
                // first chose a direction. With the order reversed, keepIndentation blocks the
                // later entry.
                if (off) {
                    options.keepIndentation = true;  // switched off: wins over .editorconfig
                    note(std::string(entry) + " keeps the indentation");
                } else if (!sources.indentFromEditorConfig && !options.keepIndentation) {
                    options.leadingOnly = true;
                    options.conversion.direction =
                        name == "tab-in-indent" ? TabsToSpaces : SpacesToTabs;
                    note(std::string(entry));
                }
            } else if (name == "blank-at-eol" || name == "trailing-space") {
                if (sources.trimGiven)
                    continue;
                if (off) {
                    options.hygiene.trimTrailing = false;
                    note(std::string(entry) + " keeps trailing blanks");
                } else if (!sources.trimFromEditorConfig) {
                    options.hygiene.trimTrailing = true;
                    note(std::string(entry));
                }
            } else if (name == "blank-at-eof") {
                // This class is not gated by any source flag: the last blank-at-eof entry decides,
                // and the -blank-at-eof form clears the drop.
                options.hygiene.dropBlankLinesAtEnd = !off;
                if (!off)
                    note("blank-at-eof");
            } else if (name == "cr-at-eol") {
                // Only the plain class sets line ends to Keep. The -cr-at-eol form changes
                // nothing.
                if (!sources.eolGiven && !off) {
                    options.hygiene.lineEnds = LineEndForm::Keep;
                    note("cr-at-eol keeps line ends");
                }
            } else if (name.starts_with("tabwidth=") && !off) {
                const std::string_view digits = name.substr(9);
                unsigned width = 0;
                for (const char c : digits)
                    width = c >= '0' && c <= '9' && width < 100 ? width * 10 + (c - '0') : 100;
                // The accepted widths depend on EditorColumns: 1 to 32 when it is true, 2 to 8
                // otherwise.
                const unsigned low = options.EditorColumns() ? 1 : 2,
                               high = options.EditorColumns() ? 32 : 8;
                if (!sources.widthGiven && !sources.widthFromEditorConfig && width >= low &&
                    width <= high) {
                    options.conversion.tabWidth = static_cast<std::uint8_t>(width);
                    applied.width = true;
                    note("tabwidth=" + std::to_string(width));
                }
            }
        }
    }
    // eol applies only while line ends are still Keep, so a form already chosen before this call
    // stands. A value other than lf or crlf is ignored.
    if (attributes.known && attributes.eol.state == GitAttributes::State::Value &&
        !sources.eolGiven && !sources.eolFromEditorConfig &&
        options.hygiene.lineEnds == LineEndForm::Keep) {
        if (attributes.eol.value == "lf" || attributes.eol.value == "crlf") {
            options.hygiene.lineEnds =
                attributes.eol.value == "lf" ? LineEndForm::Lf : LineEndForm::CrLf;
            note("eol=" + attributes.eol.value);
        }
    }
    return applied;
}

}  // namespace cli
