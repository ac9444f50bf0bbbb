// Each shell's script lists the table's options in that shell's own terms; the values of an
// option with a fixed set are offered, a path is completed as a file name, a number or a
// revision gets nothing, and an argument that is no option is a file name.
#include "cli/Completion.h"

#include "cli/OptionTable.h"

namespace cli {

namespace {

// Joins the words with `between` only once `text` is non-empty, so {"a","b"} with "|" gives "a|b"
// and an empty list gives "".
std::string Joined(const std::vector<std::string>& words, const std::string& between) {
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : between) + word;
    return text;
}

std::string FirstHelpLine(const OptionEntry& entry) {
    // Leading newlines are skipped, so a help text that starts on its own line still yields its
    // first words; help that is empty or all newlines gives "".
    const std::size_t start = entry.help.find_first_not_of('\n');
    if (start == std::string::npos)
        return "";
    // When no newline follows, find returns npos and npos - start exceeds the rest, so substr
    // takes everything to the end: "\nSet width\nMore" gives "Set width".
    return entry.help.substr(start, entry.help.find('\n', start) - start);
}

// A description inside single quotes, with nothing in it that would end them.
std::string Quoted(const std::string& text, const std::string& quoteEscape) {
    std::string out = "'";
    // Each single quote becomes `quoteEscape`; fish passes backslash-quote, which fish reads as a
    // literal quote inside single quotes.
    for (char c : text)
        out += c == '\'' ? quoteEscape : std::string(1, c);
    return out + "'";
}

// The options, with letters, whose value is of this kind.
std::vector<std::string> NamesTaking(OptionValue kind) {
    std::vector<std::string> names;
    for (const auto& entry : Options()) {
        if (entry.value != kind)
            continue;
        // Long names come before the "-x" form of the letter, in table order.
        names.insert(names.end(), entry.names.begin(), entry.names.end());
        if (entry.letter)
            names.push_back(std::string("-") + entry.letter);
    }
    return names;
}

// Long names that take a value end in "=" so the completed word leaves the cursor ready for the
// value, and the script then turns off the trailing space. Each Choice option becomes a case arm
// that sets `values`. `valued` holds every name, long or short, that takes a value, so the word
// after one of them is completed as that option's value.
std::string Bash() {
    std::vector<std::string> longNames, shortNames;
    for (const auto& entry : Options()) {
        for (const auto& name : entry.names)
            longNames.push_back(name + (entry.TakesValue() ? "=" : ""));
        if (entry.letter)
            shortNames.push_back(std::string("-") + entry.letter);
    }
    std::string choices;
    for (const auto& entry : Options()) {
        if (entry.value == OptionValue::Choice)
            choices += "        " + Joined(entry.names, "|") + ") values='" +
                       Joined(entry.choices, " ") + "' ;;\n";
    }
    std::vector<std::string> valued;
    for (auto kind :
         {OptionValue::Number, OptionValue::Choice, OptionValue::Path, OptionValue::Text}) {
        for (const auto& name : NamesTaking(kind))
            valued.push_back(name);
    }
    // Inside the option case, a Choice arm only sets `values` and falls through to compgen -W. The
    // Path arm completes file names and puts back `prefix` for "--name=" words. Any other option,
    // a number or text, hits "*) return 0" and gets nothing.
    return R"(# bash completion for vyn-convert, written by vyn-convert --completion=bash
_vyn_convert() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev= option= value= prefix= values= i
    COMPREPLY=()
    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}
    # After "--" every word is a file.
    for (( i = 1; i < COMP_CWORD; i++ )); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            compopt -o filenames 2>/dev/null
            COMPREPLY=( $(compgen -f -- "$cur") )
            return 0
        fi
    done
    # The option whose value is being typed: --name=value in one word, the same split at '='
    # (as COMP_WORDBREAKS does), or the word after an option that takes a value.
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*} value=${cur#*=} prefix=$option=
    elif [[ $cur == = ]] && (( COMP_CWORD > 1 )); then
        option=$prev
    elif [[ $prev == = ]] && (( COMP_CWORD > 2 )); then
        option=${COMP_WORDS[COMP_CWORD-2]} value=$cur
    else
        case $prev in
            )" +
           Joined(valued, "|") +
           R"() option=$prev value=$cur ;;
        esac
    fi
    if [[ -n $option ]]; then
        case $option in
)" + choices +
           "        " + Joined(NamesTaking(OptionValue::Path), "|") + R"()
            compopt -o filenames 2>/dev/null
            COMPREPLY=( $(compgen -f -- "$value") )
            COMPREPLY=( "${COMPREPLY[@]/#/$prefix}" )
            return 0 ;;
        *) return 0 ;;
        esac
        COMPREPLY=( $(compgen -P "$prefix" -W "$values" -- "$value") )
        return 0
    fi
    case $cur in
        --*)
            COMPREPLY=( $(compgen -W ')" +
           Joined(longNames, " ") + R"(' -- "$cur") )
            [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null ;;
        -*)
            COMPREPLY=( $(compgen -W ')" +
           Joined(shortNames, " ") + " " + Joined(longNames, " ") + R"(' -- "$cur") ) ;;
        *)
            compopt -o filenames 2>/dev/null
            COMPREPLY=( $(compgen -f -- "$cur") ) ;;
    esac
    return 0
}
complete -F _vyn_convert vyn-convert
)";
}

// zsh's _arguments: a description in [...] and, for a value, a message and what completes it.
std::string ZshDescription(const OptionEntry& entry) {
    std::string text;
    // The [ ] : and backslash characters have meaning in an _arguments spec, so each gets a
    // backslash; a single quote becomes '\'' because each spec line is wrapped in single quotes.
    for (char c : FirstHelpLine(entry)) {
        if (c == '[' || c == ']' || c == ':' || c == '\\')
            text += '\\';
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text;
}

std::string ZshValue(const OptionEntry& entry) {
    // Without a placeholder the message is "value". Choice gives ":width:(a b)", Path gives
    // ":_files", and anything else ends in ": ", which offers no completion.
    const std::string message =
        ":" + (entry.placeholder.empty() ? std::string("value") : entry.placeholder);
    switch (entry.value) {
        case OptionValue::Choice:
            return message + ":(" + Joined(entry.choices, " ") + ")";
        case OptionValue::Path:
            return message + ":_files";
        default:
            return message + ": ";
    }
}

std::string Zsh() {
    std::string argumentLines;
    for (const auto& entry : Options()) {
        // Exclude and Include options get a leading "*" so zsh still offers them after they have
        // been used once.
        const bool repeats =
            entry.action == OptionAction::Exclude || entry.action == OptionAction::Include;
        const std::string value = entry.TakesValue() ? ZshValue(entry) : "";
        const std::string described = "[" + ZshDescription(entry) + "]" + value;
        for (const auto& name : entry.names) {
            // A long name ends in "=" and a letter in "+": _arguments then takes the value in the
            // same word or in the next one.
            argumentLines += "    '" + std::string(repeats ? "*" : "") + name +
                             (entry.TakesValue() ? "=" : "") + described + "' \\\n";
        }
        if (entry.letter) {
            argumentLines += "    '" + std::string("-") + entry.letter +
                             (entry.TakesValue() ? "+" : "") + described + "' \\\n";
        }
    }
    // -s lets single letters be stacked, -S stops option parsing at "--", and the last spec
    // completes every other argument as a file.
    return "#compdef vyn-convert\n"
           "# zsh completion for vyn-convert, written by vyn-convert --completion=zsh\n"
           "_arguments -s -S \\\n" +
           argumentLines + "    '*:file:_files'\n";
}

std::string Fish() {
    std::string lines =
        "# fish completion for vyn-convert, written by vyn-convert --completion=fish\n";
    for (const auto& entry : Options()) {
        for (std::size_t i = 0; i < entry.names.size(); ++i) {
            std::string line = "complete -c vyn-convert";
            // Fish gets one complete line per long name; the letter goes only on the first, so -s
            // is never repeated.
            if (i == 0 && entry.letter)
                line += std::string(" -s ") + entry.letter;
            // substr(2) drops the leading two characters, taking each long name to begin with
            // "--".
            line += " -l " + entry.names[i].substr(2);
            switch (entry.value) {
                case OptionValue::None:
                    break;
                case OptionValue::Choice:
                    // -x requires an argument and turns off file completion; -a offers the fixed
                    // values.
                    line += " -x -a " + Quoted(Joined(entry.choices, " "), "\\'");
                    break;
                case OptionValue::Path:
                    // -r requires an argument and -F forces file completion for it.
                    line += " -r -F";
                    break;
                default:
                    line += " -x";
            }
            lines += line + " -d " + Quoted(FirstHelpLine(entry), "\\'") + "\n";
        }
    }
    return lines;
}

}  // namespace

std::string CompletionScript(const std::string& shell) {
    // Only the exact lowercase names match; any other shell gets an empty script.
    if (shell == "bash")
        return Bash();
    if (shell == "zsh")
        return Zsh();
    if (shell == "fish")
        return Fish();
    return "";
}

}  // namespace cli
