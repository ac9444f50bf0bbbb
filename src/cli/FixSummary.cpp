// The command is rebuilt from what was parsed, not copied from the arguments: it names only the
// options that change the result and only the files that would change, and rewrites them in
// place (standard input, which cannot be, is converted to standard output instead).
#include "cli/FixSummary.h"

#include <set>

namespace {

std::string Counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string ShellQuoted(const std::string& argument) {
    const bool plain = !argument.empty() && argument[0] != '-' &&
                       argument.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW"
                           "XYZ0123456789_./+,:@%=-") == std::string::npos;
    if (plain)
        return argument;
    std::string quoted = "'";
    for (const char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> ConversionArguments(const CommandLine& line) {
    std::vector<std::string> arguments;
    if (line.leadingOnly)
        arguments.push_back("--leading-only");
    if (line.options.direction == SpacesToTabs)
        arguments.push_back("--to-tabs");
    if (line.options.tabWidth != 8)
        arguments.push_back("-w" + std::to_string(line.options.tabWidth));
    if (line.fromWidth)
        arguments.push_back("--from-width=" + std::to_string(line.fromWidth));
    if (line.options.stripExcessSpacing)
        arguments.push_back("--strip-excess");
    if (line.options.truncateTrailingSpaces)
        arguments.push_back("--truncate-trailing");
    if (line.hygiene.trimTrailing)
        arguments.push_back("--trim-trailing");
    if (line.hygiene.lineEnds == LineEndForm::Lf)
        arguments.push_back("--eol=lf");
    if (line.hygiene.lineEnds == LineEndForm::CrLf)
        arguments.push_back("--eol=crlf");
    if (line.hygiene.addFinalNewline)
        arguments.push_back("--final-newline=add");
    return arguments;
}

std::string FixSummary(const CommandLine& line, const std::vector<bool>& changed,
                       std::uint64_t changedLines) {
    std::uint64_t files = 0;
    std::string names;
    std::set<std::string> named;  // a file given twice is rewritten once
    bool standardInput = false;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (!changed[i])
            continue;
        ++files;
        if (line.files[i] == "-") {
            standardInput = true;
        } else if (!named.insert(line.files[i]).second) {
            continue;
        } else {
            names += " ";
            names += line.files[i].size() > 1 && line.files[i][0] == '-' ? "./" : "";
            names += ShellQuoted(line.files[i]);
        }
    }
    std::string command = "vyn-convert";
    for (const auto& argument : ConversionArguments(line))
        command += " " + argument;
    std::string summary = "vyn-convert: " + std::to_string(files) + " of " +
                          Counted(line.files.size(), "file", "files") + " would change (" +
                          Counted(changedLines, "line", "lines") + "); to change ";
    if (!names.empty()) {
        summary += named.size() == 1 && !standardInput ? "it" : "them";
        summary += ": " + command + " -i" + names;
        if (standardInput)
            summary += ", and for standard input: " + command;
    } else {
        summary += "it: " + command;
    }
    return summary;
}
