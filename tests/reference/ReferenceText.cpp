// Each text is first cut into whole lines (content and line end), then each line is rebuilt.
#include "reference/ReferenceText.h"

#include <utf8proc.h>

#include <vector>

#include "reference/ReferenceConverter.h"

using engine::ByteOrderMark;
using engine::ConversionDirection;
using engine::HygieneOptions;
using engine::LineEndForm;
using engine::TabStops;
using engine::TabsToSpaces;
using engine::TextOptions;

namespace {

// A line as Lines cuts it; joining each content with its end gives back the text that was cut.
struct Line {
    std::string content;
    std::string end;  // "\n", "\r\n", "\r" or "" for a last line without one
};

// Cuts at each "\n", "\r" or "\r\n", with the pair taken as one end, so "a\r\nb" gives
// {"a","\r\n"} and {"b",""}; an empty text gives no lines.
std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    Line line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            line.end = c;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                line.end = "\r\n";
                ++i;
            }
            lines.push_back(line);
            line = Line();
        } else {
            line.content += c;
        }
    }
    // A text that ends in a line end gets no empty last line, so "a\n" is one line.
    if (!line.content.empty())
        lines.push_back(line);
    return lines;
}

// One character of a line as a person sees it.
struct Character {
    std::string bytes;
    enum Kind { Tab, Space, Backspace, Other } kind = Other;
    // Display columns; the layouts below never read this field for a tab, whose columns come from
    // the stops.
    unsigned columns = 1;
};

// Tabs, spaces and backspaces are known by their byte, other ASCII bytes take one column each, and
// bytes from 0x80 up are decoded as UTF-8.
std::vector<Character> Characters(const std::string& content) {
    std::vector<Character> characters;
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    for (std::size_t at = 0; at < content.size();) {
        Character character;
        std::size_t length = 1;
        const unsigned char c = bytes[at];
        if (c == '\t') {
            character.kind = Character::Tab;
        } else if (c == ' ') {
            character.kind = Character::Space;
        } else if (c == '\b') {
            character.kind = Character::Backspace;
            // A backspace takes no column of its own; the layouts instead step the column back by
            // one.
            character.columns = 0;
        } else if (c >= 0x80) {
            utf8proc_int32_t codepoint = 0;
            const auto decoded = utf8proc_iterate(
                bytes + at, static_cast<utf8proc_ssize_t>(content.size() - at), &codepoint);
            // A byte that does not start valid UTF-8 stays a one-byte character of one column, and
            // decoding resumes at the next byte.
            if (decoded > 0) {
                length = static_cast<std::size_t>(decoded);
                character.columns = static_cast<unsigned>(utf8proc_charwidth(codepoint));
            }
        }
        character.bytes = content.substr(at, length);
        characters.push_back(character);
        at += length;
    }
    return characters;
}

// The first stop past `column`, and whether there is none.
std::uint64_t NextStop(const TabStops& stops, unsigned width, std::uint64_t column,
                       bool& pastLast) {
    pastLast = false;
    // Without a list, the result is the next multiple of width strictly past column: at width 4,
    // both 4 and 5 give 8, and 8 gives 12.
    if (!stops.IsList())
        return (column / width + 1) * width;
    for (const std::uint32_t stop : stops.listed) {
        if (stop > column)
            return stop;
    }
    // Past every listed stop, Multiple goes on at the multiples of every, while Increment steps by
    // every from the last listed stop: stops {3,10} with every 4 give 14 from column 12.
    if (stops.after == TabStops::After::Multiple)
        return (column / stops.every + 1) * stops.every;
    if (stops.after == TabStops::After::Increment) {
        const std::uint64_t last = stops.listed.empty() ? 0 : stops.listed.back();
        return last + ((column - last) / stops.every + 1) * stops.every;
    }
    // Callers check pastLast first and never use this 0 as a stop.
    pastLast = true;
    return 0;
}

// Columns count from 0 and restart on each line; a tab becomes the spaces that reach the next
// stop, or one space past the last stop of a list.
std::string ExpandLine(const std::vector<Character>& line, unsigned width, const TabStops& stops,
                       bool leadingOnly) {
    std::string out;
    std::uint64_t column = 0;
    bool converting = true;
    for (const Character& c : line) {
        if (!converting) {
            out += c.bytes;
            continue;
        }
        if (c.kind == Character::Tab) {
            bool pastLast = false;
            std::uint64_t next = NextStop(stops, width, column, pastLast);
            if (pastLast)
                next = column + 1;
            out.append(next - column, ' ');
            column = next;
            continue;
        }
        if (c.kind == Character::Backspace)
            column -= column != 0;
        else
            column += c.columns;
        out += c.bytes;
        // With leadingOnly, tabs and spaces keep converting and the first other character stops
        // it, after which every byte is copied as it is.
        converting = !leadingOnly || c.kind == Character::Space;
    }
    return out;
}

// Spaces wait in pending until it is known whether they end on a stop; a run of spaces that
// reaches a stop right after a blank becomes one tab there.
std::string CompressLine(const std::vector<Character>& line, unsigned width, const TabStops& stops,
                         bool leadingOnly) {
    std::string out;
    std::uint64_t column = 0;
    bool converting = true;
    // Set when a single space straight after a non-blank lands on a stop; that space becomes a tab
    // only if more blanks follow it.
    bool oneBlankBeforeStop = false;
    // Starts true, so a line's leading spaces can reach the first stop as one tab: "    x" at
    // width 4 gives "\tx".
    bool afterBlank = true;
    std::string pending;  // blanks not yet known to become a tab
    auto flush = [&] {
        // At width 4, "abc  x": the space after c lands on column 4 and sets the flag, and the
        // second space does not reach 8, so the run is written as "\t " and x still shows at
        // column 5.
        if (pending.size() > 1 && oneBlankBeforeStop)
            pending[0] = '\t';
        out += pending;
        pending.clear();
        oneBlankBeforeStop = false;
    };
    for (const Character& c : line) {
        if (!converting) {
            out += c.bytes;
            continue;
        }
        const bool blank = c.kind == Character::Tab || c.kind == Character::Space;
        std::string written = c.bytes;
        if (blank) {
            bool pastLast = false;
            const std::uint64_t next = NextStop(stops, width, column, pastLast);
            if (pastLast) {
                // Past the last listed stop nothing more is converted, so this blank and the rest
                // of the line are copied.
                converting = false;
            } else if (c.kind == Character::Tab) {
                column = next;
                // A tab swallows the spaces waiting before it, keeping only a flagged space that
                // already reached a stop, as a tab of its own.
                if (!pending.empty())
                    pending = oneBlankBeforeStop ? "\t" : "";
            } else {
                ++column;
                // A space is held unless it reaches a stop right after another blank or at the
                // start of the line.
                if (!(afterBlank && column == next)) {
                    if (column == next)
                        oneBlankBeforeStop = true;
                    pending += ' ';
                    afterBlank = true;
                    continue;
                }
                // The held spaces and this one together make the tab; a flagged space before them
                // keeps its own tab.
                written = "\t";
                pending = oneBlankBeforeStop ? "\t" : "";
            }
        } else if (c.kind == Character::Backspace) {
            column -= column != 0;
        } else {
            column += c.columns;
        }
        // Anything that is not held ends the waiting run, so the pending blanks are written before
        // it.
        flush();
        afterBlank = blank;
        // Once turned off, converting stays off for the rest of the line.
        converting = converting && (!leadingOnly || blank);
        out += written;
    }
    flush();
    return out;
}

}  // namespace

// Each line is converted on its own, so columns restart at 0, and its end is copied unchanged.
std::string ReferenceColumns(ConversionDirection direction, unsigned width, const TabStops& stops,
                             bool leadingOnly, std::string_view text) {
    std::string result;
    for (const Line& line : Lines(text)) {
        const std::vector<Character> characters = Characters(line.content);
        result += direction == TabsToSpaces ? ExpandLine(characters, width, stops, leadingOnly)
                                            : CompressLine(characters, width, stops, leadingOnly);
        result += line.end;
    }
    return result;
}

// "a\tb" at width 4 gives "0:a 4:b \n"; every line, even an empty one, ends with "\n", and a
// backspace is listed at its column before that column steps back.
std::string DisplayLayout(std::string_view text, unsigned width, const TabStops& stops) {
    std::string layout;
    for (const Line& line : Lines(text)) {
        std::uint64_t column = 0;
        for (const Character& c : Characters(line.content)) {
            if (c.kind == Character::Tab) {
                bool pastLast = false;
                const std::uint64_t next = NextStop(stops, width, column, pastLast);
                column = pastLast ? column + 1 : next;
            } else if (c.kind == Character::Space) {
                ++column;
            } else {
                layout += std::to_string(column) + ":" + c.bytes + " ";
                column =
                    c.kind == Character::Backspace ? column - (column != 0) : column + c.columns;
            }
        }
        layout += "\n";
    }
    return layout;
}

// Only the leading run of spaces and tabs is rewritten; the rest of each line and its end are
// copied.
std::string ReferenceIndent(ConversionDirection direction, unsigned width, unsigned fromWidth,
                            std::string_view text) {
    const unsigned from = fromWidth ? fromWidth : width;
    std::string result;
    for (const Line& line : Lines(text)) {
        std::size_t blanks = 0;
        unsigned long long column = 0;  // measured at `from`
        while (blanks < line.content.size() &&
               (line.content[blanks] == ' ' || line.content[blanks] == '\t')) {
            // A tab jumps to the next multiple of from: " \t" at from 8 measures 8.
            column = line.content[blanks] == ' ' ? column + 1 : (column / from + 1) * from;
            ++blanks;
        }
        // Whole cells at from become cells at width and the leftover stays as spaces: from 8,
        // width 4 and column 10 give 6, written as six spaces or as one tab and two spaces.
        const unsigned long long shown = column / from * width + column % from;
        if (direction == TabsToSpaces) {
            result.append(shown, ' ');
        } else {
            result.append(shown / width, '\t');
            result.append(shown % width, ' ');
        }
        result += line.content.substr(blanks);
        result += line.end;
    }
    return result;
}

std::string ReferenceHygiene(const HygieneOptions& options, std::string_view text) {
    std::string result;
    std::vector<Line> lines = Lines(text);
    // Drops trailing lines that hold nothing but blanks, so "a\n\n \n" keeps only "a\n".
    while (options.dropBlankLinesAtEnd && !lines.empty() &&
           lines.back().content.find_first_not_of(" \t") == std::string::npos)
        lines.pop_back();
    for (const Line& line : lines) {
        std::string content = line.content;
        if (options.trimTrailing) {
            while (!content.empty() && (content.back() == ' ' || content.back() == '\t'))
                content.pop_back();
        }
        std::string end = line.end;
        // Only a last line can lack an end; an end added here is then rewritten by the chosen
        // line-end form like any other.
        if (end.empty() && options.addFinalNewline)
            end = "\n";
        if (!end.empty() && options.lineEnds == LineEndForm::Lf)
            end = "\n";
        if (!end.empty() && options.lineEnds == LineEndForm::CrLf)
            end = "\r\n";
        if (!end.empty() && options.lineEnds == LineEndForm::Cr)
            end = "\r";
        result += content + end;
    }
    // Strips every line end at the very end of the text, so "a\n\n" becomes "a".
    while (options.removeFinalLineEnds && !result.empty() &&
           (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}

std::string ReferenceText(const TextOptions& options, std::string_view text) {
    // A byte order mark to add or remove is set aside before anything else, and written first.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    const ByteOrderMark mark = options.hygiene.byteOrderMark;
    // The mark is dealt with by a second pass with Keep, on the text with any leading mark cut
    // off; an empty text stays empty even when a mark is asked for.
    if (mark != ByteOrderMark::Keep) {
        TextOptions without = options;
        without.hygiene.byteOrderMark = ByteOrderMark::Keep;
        const bool marked = text.substr(0, 3) == kMark;
        const std::string rest = ReferenceText(without, marked ? text.substr(3) : text);
        return mark == ByteOrderMark::Add && !text.empty() ? std::string(kMark) + rest : rest;
    }
    const auto direction = static_cast<ConversionDirection>(options.conversion.direction);
    // Only the first of these four choices that applies runs; keepIndentation leaves the text as
    // it is, so that only hygiene changes it.
    const std::string first =
        options.keepIndentation ? std::string(text)
        : options.leadingOnly && !options.tabStops.IsList()
            ? ReferenceIndent(direction, options.conversion.tabWidth, options.fromWidth, text)
        : options.EditorColumns() ? ReferenceColumns(direction, options.conversion.tabWidth,
                                                     options.tabStops, options.leadingOnly, text)
                                  : ReferenceConvert(options.conversion, text);
    return ReferenceHygiene(options.hygiene, first);
}

// " \tx" at width 4 gives "4,"; a line of blanks alone gives the column past its last blank, and
// each line adds its number and a comma.
std::string FirstNonBlankColumns(std::string_view text, unsigned width) {
    std::string columns;
    for (const Line& line : Lines(text)) {
        unsigned long long column = 0;
        for (const char c : line.content) {
            if (c != ' ' && c != '\t')
                break;
            column = c == ' ' ? column + 1 : (column / width + 1) * width;
        }
        columns += std::to_string(column) + ",";
    }
    return columns;
}
