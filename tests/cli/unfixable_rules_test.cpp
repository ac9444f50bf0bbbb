// The rules vyn-convert finds but does not fix: lines longer than max_line_length in an editor's
// columns (tab stops, wide and combining characters, bytes that are not UTF-8), and bytes that are
// not UTF-8 where charset asks for it; each line ended by LF, CR LF or a lone CR, the last one by
// the text's end. The same findings whatever the chunks, a character cut between two included.
#include <gtest/gtest.h>

#include "cli/UnfixableRules.h"

using namespace cli;

using engine::TabStops;
using engine::TextOptions;

namespace {

// Each finding as "line:column:kind".
std::vector<std::string> Scan(const UnfixableRules& rules, const TextOptions& options,
                              const std::string& text, std::size_t chunk) {
    UnfixableScan scan(rules, options);
    std::vector<std::string> shown;
    const auto take = [&] {
        for (const Finding& finding : scan.Found())
            shown.push_back(std::to_string(finding.line) + ":" + std::to_string(finding.column) +
                            ":" + KindName(finding.kind));
        scan.Found().clear();
    };
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        scan.Feed(reinterpret_cast<const unsigned char*>(text.data()) + at,
                  std::min(chunk, text.size() - at));
        take();
    }
    scan.Finish();
    take();
    return shown;
}

TEST(UnfixableRules, LongLinesAndBytesThatAreNotUtf8) {
    const std::string wide = "\xE6\x97\xA5";       // 日, two columns
    const std::string acute = "e\xCC\x81";         // e and a combining accent, one column
    const std::string emoji = "\xF0\x9F\x98\x80";  // two columns
    TabStops listed;
    listed.listed = {4, 8};
    const struct {
        const char* name;
        unsigned limit;
        bool utf8;
        std::string text;
        std::vector<std::string> found;
        TabStops stops = {};
    } cases[] = {
        {"at the limit", 10, false, "0123456789\n", {}},
        {"one past it: its first byte past the limit",
         10,
         false,
         "0123456789a\n",
         {"1:11:max-line-length"}},
        {"line ends of every form, the last line unended",
         3,
         false,
         "abcd\r\nab\rabcd\nabc\nabcd",
         {"1:4:max-line-length", "3:4:max-line-length", "5:4:max-line-length"}},
        {"a tab reaches the next stop", 12, false, "\t\t\tab\n", {"1:4:max-line-length"}},
        {"a tab within the limit", 12, false, "\t\t\t\n", {}},
        {"wide characters count two",
         12,
         false,
         wide + wide + wide + wide + wide + wide + "x\n",
         {"1:19:max-line-length"}},
        {"a wide character that passes the limit",
         3,
         false,
         "ab" + wide + "\n",
         {"1:3:max-line-length"}},
        {"combining marks count none", 3, false, acute + acute + acute + "\n", {}},
        {"an emoji counts two", 3, false, "a" + emoji + "b\n", {"1:6:max-line-length"}},
        {"a byte that is not UTF-8 counts one", 3, false, "ab\xFF\n", {}},
        {"not UTF-8",
         0,
         true,
         "ok\nab\xFF"
         "c\n" +
             wide + "\n",
         {"2:3:charset"}},
        {"a cut character at the end is not UTF-8", 0, true, "ab\xE6\x97", {"1:3:charset"}},
        {"an overlong form is not UTF-8", 0, true, "a\xC0\xAF\n", {"1:2:charset"}},
        {"a surrogate is not UTF-8", 0, true, "\xED\xA0\x80\n", {"1:1:charset"}},
        {"both on one line, by column",
         4,
         true,
         "\xFF"
         "abcdef\nabcde\xFF\n",
         {"1:1:charset", "1:5:max-line-length", "2:5:max-line-length", "2:6:charset"}},
        {"past a list's last stop a tab is one column", 10, false, "\t\t\tx\n", {}, listed},
        {"a list's stops", 8, false, "a\t\tx\n", {"1:4:max-line-length"}, listed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnfixableRules rules;
        rules.maxLineLength = c.limit;
        rules.utf8Only = c.utf8;
        TextOptions options;
        options.conversion.tabWidth = 4;
        options.tabStops = c.stops;
        for (const std::size_t chunk :
             {std::size_t{1} << 20, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(Scan(rules, options, c.text, chunk), c.found);
        }
    }
}

// latin1: every byte a character of one column (C1 controls none), where UTF-8 sees two
// characters in four bytes, and a byte that is not UTF-8 one column.
TEST(UnfixableRules, Latin1CountsBytes) {
    UnfixableRules rules;
    rules.maxLineLength = 3;
    rules.latin1 = true;
    const std::string text = "\xC3\xA9\xC3\xA9\n\x85\x85\x85\x85x\n";
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{64}})
        EXPECT_EQ(Scan(rules, TextOptions(), text, chunk),
                  (std::vector<std::string>{"1:4:max-line-length"}));
    rules.latin1 = false;
    EXPECT_EQ(Scan(rules, TextOptions(), text, 64),
              (std::vector<std::string>{"2:4:max-line-length"}));
}

TEST(UnfixableRules, FindingsNameTheirRuleAndCountLines) {
    UnfixableRules rules;
    rules.maxLineLength = 2;
    rules.utf8Only = true;
    rules.lengthNote = "max_line_length = 2, .editorconfig:3";
    rules.charsetNote = "charset = utf-8, .editorconfig:4";
    UnfixableScan scan(rules, TextOptions());
    const std::string text = "abc\xFF\nok\nabc\n";
    scan.Feed(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    scan.Finish();
    ASSERT_EQ(scan.Found().size(), 3u);
    EXPECT_EQ(scan.linesFound(), 2u);
    EXPECT_EQ(scan.Found()[0].message, "line is 4 columns long, past the limit of 2");
    EXPECT_EQ(scan.Found()[0].rule, rules.lengthNote);
    EXPECT_EQ(scan.Found()[1].message, "bytes that are not UTF-8");
    EXPECT_EQ(scan.Found()[1].rule, rules.charsetNote);
    EXPECT_EQ(scan.Found()[2].line, 3u);
}

}  // namespace
