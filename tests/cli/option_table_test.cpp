// The option table against what reads and shows it: every option it names is accepted by the
// parser, listed by --help and offered by each shell's completion script, --help names no option
// outside it, and the options that take a value are the ones that always did. What the scripts
// complete is completion_test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/Completion.h"
#include "cli/OptionTable.h"

using namespace cli;

namespace {

// Whether `name` stands in `text` as a whole option, not as the start of a longer one.
bool Names(const std::string& text, const std::string& name) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        const bool whole =
            end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                    text[end] == '-' || text[end] == '_');
        if (whole)
            return true;
    }
    return false;
}

std::string ArgumentFor(const OptionEntry& entry, const std::string& name) {
    if (!entry.TakesValue())
        return name;
    return name + "=" + (entry.choices.empty() ? "4" : entry.choices.front());
}

TEST(OptionTable, EveryOptionIsParsedListedByHelpAndCompleted) {
    const std::string help = HelpText();
    const std::string bash = CompletionScript("bash");
    const std::string zsh = CompletionScript("zsh");
    const std::string fish = CompletionScript("fish");
    for (const auto& entry : Options()) {
        ASSERT_FALSE(entry.names.empty());
        for (const auto& name : entry.names) {
            const CommandLine line = ParseCommandLine({ArgumentFor(entry, name)});
            EXPECT_EQ(line.usageError.find("unrecognized"), std::string::npos)
                << name << ": " << line.usageError;
            EXPECT_EQ(line.usageError.find("doesn't allow"), std::string::npos)
                << name << ": " << line.usageError;
            EXPECT_TRUE(Names(help, name)) << name << " is not in --help";
            EXPECT_TRUE(Names(bash, name)) << name << " is not in the bash script";
            EXPECT_NE(zsh.find(name + (entry.TakesValue() ? "=[" : "[")), std::string::npos)
                << name << " is not in the zsh script";
            EXPECT_TRUE(Names(fish, " -l " + name.substr(2)))
                << name << " is not in the fish script";
        }
        if (entry.letter) {
            const std::string letter = std::string("-") + entry.letter;
            const CommandLine line = ParseCommandLine({entry.TakesValue() ? letter + "4" : letter});
            EXPECT_EQ(line.usageError.find("invalid option"), std::string::npos) << letter;
            EXPECT_NE(help.find("  " + letter + ", " + entry.names.front()), std::string::npos)
                << letter;
            EXPECT_TRUE(Names(zsh, "'" + letter)) << letter;
            EXPECT_NE(fish.find(std::string(" -s ") + entry.letter + " -l "), std::string::npos)
                << letter;
        }
        for (const auto& choice : entry.choices) {
            EXPECT_NE(bash.find(choice), std::string::npos) << entry.names.front() << choice;
            EXPECT_NE(fish.find(choice), std::string::npos) << entry.names.front() << choice;
        }
    }
}

// The other way round: an option that --help shows, or that a letter stands for, is the table's.
TEST(OptionTable, HelpNamesNoOptionOutsideTheTable) {
    std::istringstream lines(HelpText());
    static const std::regex option(R"((^|[\s,])(--?[a-z][a-z0-9-]*))");
    int tags = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-')
            continue;
        const std::string tag = line.substr(start, line.find("  ", start) - start);
        for (std::sregex_iterator it(tag.begin(), tag.end(), option), end; it != end; ++it) {
            const std::string name = (*it)[2];
            ++tags;
            if (name.size() == 2)
                EXPECT_NE(FindShortOption(name[1]), nullptr) << name;
            else
                EXPECT_NE(FindLongOption(name), nullptr) << name;
        }
    }
    EXPECT_GE(tags, 40);
}

// The options that took a value before the table; the table must not lose or add one.
TEST(OptionTable, TheOptionsThatTakeAValue) {
    std::set<std::string> taking;
    for (const auto& entry : Options()) {
        for (const auto& name : entry.names) {
            if (entry.TakesValue())
                taking.insert(name);
        }
    }
    const std::set<std::string> expected = {
        "--tab-width",     "--tabs",   "--jobs",          "--from-width", "--eol",
        "--final-newline", "--format", "--exclude",       "--include",    "--files0-from",
        "--print-config",  "--rules",  "--changed-since", "--completion"};
    EXPECT_EQ(taking, expected);
    for (char letter : std::string("wtj"))
        EXPECT_TRUE(FindShortOption(letter) && FindShortOption(letter)->TakesValue()) << letter;
    for (char letter : std::string("iqza"))
        EXPECT_TRUE(FindShortOption(letter) && !FindShortOption(letter)->TakesValue()) << letter;
}

}  // namespace
