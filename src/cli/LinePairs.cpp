// Each side keeps its unpaired bytes in one string and the ends of its complete lines in a queue;
// a CR at the end of what has arrived waits for the next byte to tell CR LF from a lone CR.
#include "cli/LinePairs.h"

#include <cstring>

namespace cli {

void LinePairs::Side::Scan(bool atEnd) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t at = scanned;
    const char* cr = nullptr;  // the next CR at or after `at`, or null for none left
    bool crSought = false;
    while (at < size) {
        if (!crSought || (cr && cr < data + at)) {
            cr = static_cast<const char*>(std::memchr(data + at, '\r', size - at));
            crSought = true;
        }
        const std::size_t searchEnd = cr ? static_cast<std::size_t>(cr - data) : size;
        const char* found = static_cast<const char*>(std::memchr(data + at, '\n', searchEnd - at));
        if (cr && (!found || cr < found)) {
            const std::size_t crAt = static_cast<std::size_t>(cr - data);
            if (crAt + 1 == size && !atEnd) {
                at = crAt;  // CR LF or a lone CR: the next byte decides
                break;
            }
            at = crAt + 1 + (crAt + 1 < size && data[crAt + 1] == '\n' ? 1 : 0);
            ends.push_back(at);
            continue;
        }
        if (!found) {
            at = size;
            break;
        }
        at = static_cast<std::size_t>(found - data) + 1;
        ends.push_back(at);
    }
    scanned = at;
    if (atEnd && consumed < size && (ends.empty() || ends.back() < size))
        ends.push_back(size);  // a last line without a line end
}

std::string_view LinePairs::Side::Next() {
    if (ends.empty())
        return {};
    const std::size_t end = ends.front();
    ends.pop_front();
    const std::string_view line(text.data() + consumed, end - consumed);
    consumed = end;
    return line;
}

void LinePairs::Side::Compact() {
    if (consumed < (64u << 10) || consumed * 2 < text.size())
        return;
    text.erase(0, consumed);
    for (auto& end : ends)
        end -= consumed;
    scanned -= consumed;
    consumed = 0;
}

void LinePairs::Take(Side& side, const unsigned char* data, std::size_t size) {
    side.text.append(reinterpret_cast<const char*>(data), size);
    side.Scan(false);
    PairReady();
}

void LinePairs::PairReady() {
    while (!before_.ends.empty() && !after_.ends.empty()) {
        const std::string_view before = before_.Next();
        handler_(before, after_.Next());
    }
    before_.Compact();
    after_.Compact();
}

void LinePairs::Finish() {
    before_.Scan(true);
    after_.Scan(true);
    PairReady();
    while (!before_.ends.empty())
        handler_(before_.Next(), {});
    while (!after_.ends.empty())
        handler_({}, after_.Next());
}

}  // namespace cli
