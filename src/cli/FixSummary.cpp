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
    // What chooses the files and their rules comes first, as a person would write it.
    if (line.editorConfig)
        arguments.push_back("--editorconfig");
    if (line.noIgnore)
        arguments.push_back("--no-ignore");
    if (line.noDefaultExcludes)
        arguments.push_back("--no-default-excludes");
    for (const auto& glob : line.excludes)
        arguments.push_back(ShellQuoted("--exclude=" + glob));
    for (const auto& glob : line.includes)
        arguments.push_back(ShellQuoted("--include=" + glob));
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

std::string FixSummary(const CommandLine& line, const std::vector<FileChange>& changed,
                       std::uint64_t changedLines) {
    std::uint64_t files = 0;
    std::vector<std::string> rewritable, others;
    std::set<std::string> named;  // a file given twice is named once
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (changed[i] == kUnchanged)
            continue;
        ++files;
        const std::string& name = line.files[i];
        if (!named.insert(name).second)
            continue;
        const std::string word = name == "-"                         ? name
                                 : name.size() > 1 && name[0] == '-' ? "./" + ShellQuoted(name)
                                                                     : ShellQuoted(name);
        (changed[i] == kRewritable ? rewritable : others).push_back(word);
    }
    std::string command = "vyn-convert";
    for (const auto& argument : ConversionArguments(line))
        command += " " + argument;
    const auto joined = [](const std::vector<std::string>& words) {
        std::string text;
        for (const auto& word : words)
            text += " " + word;
        return text;
    };
    std::string summary = "vyn-convert: " + std::to_string(files) + " of " +
                          Counted(line.files.size(), "file", "files") + " would change (" +
                          Counted(changedLines, "line", "lines") + "); to change ";
    summary += named.size() == 1 ? "it" : "them";
    if (!rewritable.empty())
        summary += ": " + command + " -i" + joined(rewritable);
    if (!others.empty()) {
        // Standard input and other files that are not regular cannot be replaced in place.
        summary += rewritable.empty() ? ": " : ", and to standard output: ";
        summary += command + joined(others);
    }
    return summary;
}
