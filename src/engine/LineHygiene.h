// Line hygiene over a stream of text: spaces and tabs before each line end and at the text's end
// removed, every line end written in one form, a final line end added. A line end is LF, CR LF,
// or a CR not followed by LF, as for columns. Chunks of any size give the bytes of one pass.
//
// What crosses a chunk end: a CR whose LF may come next, and, when trimming, the blanks since the
// last other byte (they are written only once a byte that is not a line end follows them). That
// run of blanks is the only thing held, so memory grows only with the longest run of blanks
// inside a line. A Markdown hard line break (two or more spaces after text) may be kept.
// Dropping the blank lines at the text's end holds, from each line end on, the blanks and line
// ends that follow until a byte of text shows they lie inside the text: memory then grows with
// the longest run of blank lines too. Removing the line ends at the very end holds each run of
// line ends until any other byte follows it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "engine/TextOptions.h"

namespace engine {

class LineHygiene {
  public:
    explicit LineHygiene(const HygieneOptions& options);

    // The most bytes the next Feed can write: every byte may become two (a lone CR or an LF
    // becoming CR LF), plus the blanks held from earlier chunks, plus a CR held from the last one.
    std::size_t MaxFeedOutput(std::size_t inputLength) const {
        return 2 * inputLength + held_.size() + blankLines_.size() + lineEndsHeld_.size() + 2;
    }
    static constexpr std::size_t MaxFinishOutput() { return 4; }

    std::size_t Feed(const unsigned char* input, std::size_t inputLength, unsigned char* output);
    std::size_t Finish(unsigned char* output);

    // Right after a line end: the line ends and blank lines held as perhaps the text's last,
    // appended to `into` in the order they would be written, and forgotten. A caller whose text
    // goes on elsewhere writes them once a byte of text follows, and drops them at the text's end.
    void TakeHeldAtLineEnd(std::string& into) {
        into += lineEndsHeld_;
        into += blankLines_;
        lineEndsHeld_.clear();
        blankLines_.clear();
    }

  private:
    // Writes a piece of a line (held while it may be one of the blank lines at the end).
    unsigned char* Put(const void* bytes, std::size_t size, unsigned char* out) {
        if (options_.dropBlankLinesAtEnd && !lineShown_)
            return PutWhileBlank(bytes, size, out);
        if (size && !lineEndsHeld_.empty())
            out = PutHeldLineEnds(out);
        std::memcpy(out, bytes, size);
        return out + size;
    }
    unsigned char* PutHeldLineEnds(unsigned char* out);
    unsigned char* PutWhileBlank(const void* bytes, std::size_t size, unsigned char* out);
    unsigned char* Content(const unsigned char* begin, const unsigned char* end,
                           unsigned char* out);
    unsigned char* LineEnd(const char* original, std::size_t length, unsigned char* out);
    unsigned char* TrailingBlanks(unsigned char* out);
    bool QuietLinesAllowed() const;
    const unsigned char* QuietLines(const unsigned char* p, const unsigned char* end,
                                    unsigned char*& out);

    HygieneOptions options_;
    bool wide_;               // the engine's wide path was in force when this was made
    std::string held_;        // trimming: blanks not yet known to be inside the line
    bool crPending_ = false;  // the last byte fed was a CR
    bool anyInput_ = false;
    bool endsInLineEnd_ = false;
    bool lineHasText_ = false;  // a byte other than a blank since the last line end
    // Dropping blank lines at the end: the blanks and line ends written since the last line
    // with text, and whether the line being written has shown text yet.
    std::string blankLines_;
    bool lineShown_ = false;
    // Removing the final line ends: the line ends written since the last other byte. Empty
    // whenever blankLines_ is not: once a blank line follows them they are held there, in order.
    std::string lineEndsHeld_;
};

}  // namespace engine
