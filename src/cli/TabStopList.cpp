// GNU's own forms, with one limit of ours: stops at most 32 columns apart, as a width is at most
// 32, which bounds what one tab can become.
#include "cli/TabStopList.h"

#include <cctype>
#include <vector>

namespace cli {

using engine::TabStops;

namespace {

// The one bound on a tab's reach: it limits both the N of a trailing "+N" or "/N" and the widest
// gap between listed stops.
constexpr unsigned kLargestGap = 32;

}  // namespace

// Parses in two passes: the first cuts the text into entries, each an optional prefix and its
// digits; the second checks the entries and builds the list. For example, "2,+4" gives stops {2}
// with Increment every 4, and stays a list because its repeat is set.
TabStopValue ParseTabStopValue(const std::string& text) {
    TabStopValue value;
    auto fail = [&](const std::string& why) {
        value.error = "invalid tab stops '" + text + "': " + why;
        return value;
    };
    struct Entry {
        char prefix;  // 0, '+' or '/'
        std::uint64_t column;
    };
    std::vector<Entry> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == ',' || c == ' ' || c == '\t') {
            ++at;
            continue;
        }
        Entry entry{0, 0};
        if (c == '+' || c == '/') {
            entry.prefix = static_cast<char>(c);
            ++at;
        }
        const std::size_t digits = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // Once a number reaches 1000000, further digits are read but no longer added. This
            // keeps the value from overflowing while it stays large enough to fail later checks.
            if (entry.column < 1000000)
                entry.column = entry.column * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        // Fails on a prefix with no digits, such as "+", and on a number followed by anything but
        // a separator, such as "4a".
        if (at == digits ||
            (at < text.size() && text[at] != ',' && text[at] != ' ' && text[at] != '\t'))
            return fail("give numbers separated by commas");
        entries.push_back(entry);
    }
    if (entries.empty())
        return fail("give a width or a list of stops");
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.column == 0)
            return fail("a tab stop cannot be 0");
        if (entry.prefix) {
            if (i + 1 != entries.size())
                return fail(std::string("'") + entry.prefix +
                            "' is allowed only before the last number");
            if (entry.column > kLargestGap)
                return fail(std::string("'") + entry.prefix + "' takes 1 to 32 columns");
            value.list.after =
                entry.prefix == '+' ? TabStops::After::Increment : TabStops::After::Multiple;
            value.list.every = static_cast<std::uint32_t>(entry.column);
            break;
        }
        // Stops must rise strictly, so a repeat such as "4,4" fails.
        if (entry.column <= before)
            return fail("tab stops must ascend");
        value.list.listed.push_back(static_cast<std::uint32_t>(entry.column));
        before = entry.column;
    }
    // One stop alone, or "+N" or "/N" alone, is a width.
    if (value.list.listed.size() == 1 && value.list.after == TabStops::After::None) {
        value.width = value.list.listed.front();
        value.list = {};
    } else if (value.list.listed.empty()) {
        value.width = value.list.every;
        value.list = {};
    } else if (value.list.LargestGap(1) > kLargestGap) {
        return fail("tab stops may be at most 32 columns apart");
    }
    return value;
}

// Writes a list back in the form the parser takes: stops {2} with Increment every 4 give "2,+4".
std::string TabStopListText(const TabStops& stops) {
    std::string text;
    for (const std::uint32_t stop : stops.listed)
        text += (text.empty() ? "" : ",") + std::to_string(stop);
    if (stops.after != TabStops::After::None) {
        text += text.empty() ? "" : ",";
        text +=
            (stops.after == TabStops::After::Increment ? "+" : "/") + std::to_string(stops.every);
    }
    return text;
}

}  // namespace cli
