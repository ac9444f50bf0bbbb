// Finds the lines a conversion changed, from the text before and after it as both stream: the
// pairing LinePairs makes (lines end at LF, CR LF or a lone CR; the n-th line after belongs to
// the n-th line before; a side that runs out pairs with empty lines), without handing over every
// line. Stretches that both sides hold alike are passed over by comparing them whole, and only a
// line in which they differ is walked, on each side to its own line end. Lines are numbered by
// counting the line ends in the stretches passed over, and only when they are listed. Held: the
// bytes by which one side is ahead of the other, and, when lines are listed, the line in progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cli {

class DifferingLines {
  public:
    // A line pair that differs: the line's number from 1, and both lines with their line ends.
    using Handler =
        std::function<void(std::uint64_t line, std::string_view before, std::string_view after)>;
    // The lines that are the same on both sides, line ends included, in order with the lines
    // that differ (a unified diff needs the ones next to a change); a line may come in pieces.
    using AlikeHandler = std::function<void(std::string_view lines)>;
    // Without a handler the lines that differ are only counted, not numbered or gathered; the
    // lines alike are handed over only with a handler for those that differ.
    // Without `numbered` the handler is given 0 for every line, and no line end is counted.
    // `linesBefore`: the text is the part of a larger one that starts right after that many
    // lines, and its lines are numbered on from there.
    explicit DifferingLines(Handler handler = {}, AlikeHandler alike = {}, bool numbered = true,
                            std::uint64_t linesBefore = 0)
        : handler_(std::move(handler)),
          alike_(handler_ ? std::move(alike) : AlikeHandler()),
          numbered_(numbered),
          lineEnds_(linesBefore) {}

    // The bytes of each side that arrived since the last call (either may be empty); they are
    // not looked at after the call returns.
    void Take(const unsigned char* before, std::size_t beforeSize, const unsigned char* after,
              std::size_t afterSize);
    void Finish();

    std::uint64_t changedLines() const { return changedLines_; }

  private:
    struct Side {
        std::string held;  // bytes of earlier calls not yet compared, from `heldAt` on
        std::size_t heldAt = 0;
        const char* data = nullptr;  // this call's bytes, from `at` on
        std::size_t size = 0;
        std::size_t at = 0;
        // Walking a line that differs: the line so far (when lines are listed), whether it
        // ends in a CR that the next byte decides, and whether its line end is reached.
        std::string line;
        bool crWaits = false;
        bool lineDone = false;

        // The next contiguous bytes not yet compared (empty: none have arrived).
        std::string_view Ahead() const {
            return heldAt < held.size() ? std::string_view(held).substr(heldAt)
                                        : std::string_view(data + at, size - at);
        }
        void Pass(std::size_t count) { (heldAt < held.size() ? heldAt : at) += count; }
        void Keep();
    };

    void Run(bool atEnd);
    void PassAlike(std::string_view alike);
    void StartLine(std::string_view before, std::string_view after);
    void WalkLine(Side& side, bool atEnd);
    void EndLine();

    void AlikeLines(std::string_view lines) {
        if (alike_ && !lines.empty())
            alike_(lines);
    }

    Handler handler_;
    AlikeHandler alike_;
    bool numbered_;
    Side before_;
    Side after_;
    bool walking_ = false;    // within a line that differs
    bool afterCr_ = false;    // the last byte passed alike is a CR
    std::uint64_t lineEnds_;  // lines ended so far (counted only when listed)
    std::string prefix_;      // listed: the line in progress, alike so far on both sides
    std::uint64_t changedLines_ = 0;
};

// The first index below `size` at which `a` and `b` differ, or `size`.
std::size_t FirstDifference(const char* a, const char* b, std::size_t size);
// The LFs in `text`.
std::uint64_t CountLineFeeds(std::string_view text);
// The line ends in `text`: each LF, and each CR followed by a byte other than LF (a CR at the
// very end is not counted: the byte after it decides).
std::uint64_t CountLineEnds(std::string_view text);

}  // namespace cli
