// Pairs the lines of a text before and after its conversion, as both arrive in any interleaving.
// A line ends at LF, CR LF or a CR not followed by LF, as for columns; no conversion moves a line
// end, so the n-th line after belongs to the n-th line before (a side that runs out pairs with
// an empty line). Each line is handed over with its line end. Only lines not yet paired are
// held: memory grows with the longest line and with how far one side runs ahead.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace cli {

class LinePairs {
  public:
    using Handler = std::function<void(std::string_view before, std::string_view after)>;
    explicit LinePairs(Handler handler) : handler_(std::move(handler)) {}

    void Before(const unsigned char* data, std::size_t size) { Take(before_, data, size); }
    void After(const unsigned char* data, std::size_t size) { Take(after_, data, size); }
    void Finish();

  private:
    struct Side {
        std::string text;
        std::deque<std::size_t> ends;  // where each complete line ends in `text`
        std::size_t scanned = 0;       // bytes of `text` already searched for line ends
        std::size_t consumed = 0;      // bytes of `text` already paired

        void Scan(bool atEnd);
        std::string_view Next();
        void Compact();
    };

    void Take(Side& side, const unsigned char* data, std::size_t size);
    void PairReady();

    Handler handler_;
    Side before_;
    Side after_;
};

}  // namespace cli
