// A comment is recognised by its words wherever they stand on the line: the marker, optional
// blanks after "vyn-convert:", then the exception's name, which must not run on into more
// letters, digits or hyphens (so "disable" is not "disabled" or "disable-lines").
#include "cli/InlineExceptions.h"

#include <algorithm>
#include <optional>
#include <string>

namespace cli {

namespace {

enum class Exception { Line, NextLine, File, Block, EndBlock };

struct Marker {
    std::string_view prefix;  // the words before the exception's name
    bool blanksAfter;         // blanks may stand between the prefix and the name
};

constexpr Marker kMarkers[] = {{"vyn-convert:", true}, {"editorconfig-checker-", false}};

constexpr std::pair<std::string_view, Exception> kNames[] = {
    {"disable-next-line", Exception::NextLine},
    {"disable-line", Exception::Line},
    {"disable-file", Exception::File},
    {"disable", Exception::Block},
    {"enable", Exception::EndBlock},
};

bool RunsOn(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The exception the line names, if any (the first one on it).
std::optional<Exception> ExceptionOn(std::string_view line) {
    for (const Marker& marker : kMarkers) {
        for (std::size_t at = line.find(marker.prefix); at != std::string_view::npos;
             at = line.find(marker.prefix, at + 1)) {
            std::size_t name = at + marker.prefix.size();
            if (marker.blanksAfter) {
                while (name < line.size() && (line[name] == ' ' || line[name] == '\t'))
                    ++name;
            }
            for (const auto& [word, exception] : kNames) {
                if (line.substr(name, word.size()) != word)
                    continue;
                const std::size_t after = name + word.size();
                if (after < line.size() && RunsOn(line[after]))
                    continue;
                return exception;
            }
        }
    }
    return std::nullopt;
}

void Add(std::vector<LineSpan>& spans, std::size_t first, std::size_t last) {
    if (!spans.empty() && first <= spans.back().last + 1) {
        spans.back().last = std::max(spans.back().last, last);
        return;
    }
    spans.push_back({first, last});
}

}  // namespace

bool MayHoldInlineException(std::string_view text) {
    return std::any_of(std::begin(kMarkers), std::end(kMarkers), [&](const Marker& marker) {
        return text.find(marker.prefix) != std::string_view::npos;
    });
}

InlineExceptions FindInlineExceptions(std::string_view text) {
    InlineExceptions found;
    if (!MayHoldInlineException(text))
        return found;
    const std::vector<std::size_t> starts = LineStartsOf(text);
    const std::size_t lines = text.empty() ? 0 : starts.size();
    std::optional<std::size_t> blockFrom;
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t start = starts[line];
        const std::size_t end = line + 1 < lines ? starts[line + 1] : text.size();
        const std::optional<Exception> exception = ExceptionOn(text.substr(start, end - start));
        if (!exception)
            continue;
        switch (*exception) {
            case Exception::File:
                found.wholeFile = true;
                found.spans = {{0, lines - 1}};
                return found;
            case Exception::Line:
                if (!blockFrom)
                    Add(found.spans, line, line);
                break;
            case Exception::NextLine:
                if (!blockFrom && line + 1 < lines)
                    Add(found.spans, line + 1, line + 1);
                break;
            case Exception::Block:
                if (!blockFrom)
                    blockFrom = line;
                break;
            case Exception::EndBlock:
                if (blockFrom) {
                    Add(found.spans, *blockFrom, line);
                    blockFrom.reset();
                }
                break;
        }
    }
    if (blockFrom)
        Add(found.spans, *blockFrom, lines - 1);
    return found;
}

}  // namespace cli
