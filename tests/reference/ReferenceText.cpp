// Each text is first cut into whole lines (content and line end), then each line is rebuilt.
#include "reference/ReferenceText.h"

#include <vector>

#include "reference/ReferenceConverter.h"

namespace {

struct Line {
    std::string content;
    std::string end;  // "\n", "\r\n", "\r" or "" for a last line without one
};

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
    if (!line.content.empty())
        lines.push_back(line);
    return lines;
}

}  // namespace

std::string ReferenceIndent(ConversionDirection direction, unsigned width, unsigned fromWidth,
                            std::string_view text) {
    const unsigned from = fromWidth ? fromWidth : width;
    std::string result;
    for (const Line& line : Lines(text)) {
        std::size_t blanks = 0;
        unsigned long long column = 0;  // measured at `from`
        while (blanks < line.content.size() &&
               (line.content[blanks] == ' ' || line.content[blanks] == '\t')) {
            column = line.content[blanks] == ' ' ? column + 1 : (column / from + 1) * from;
            ++blanks;
        }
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
        if (end.empty() && options.addFinalNewline)
            end = "\n";
        if (!end.empty() && options.lineEnds == LineEndForm::Lf)
            end = "\n";
        if (!end.empty() && options.lineEnds == LineEndForm::CrLf)
            end = "\r\n";
        result += content + end;
    }
    return result;
}

std::string ReferenceText(const TextOptions& options, std::string_view text) {
    const std::string first =
        options.leadingOnly
            ? ReferenceIndent(static_cast<ConversionDirection>(options.conversion.direction),
                              options.conversion.tabWidth, options.fromWidth, text)
            : ReferenceConvert(options.conversion, text);
    return ReferenceHygiene(options.hygiene, first);
}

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
