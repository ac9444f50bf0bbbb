// Tells whether a conversion changed a text read as a stream, without holding either text:
// only the bytes by which one side is ahead of the other are kept, until the first difference.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

class ChangeDetector {
  public:
    void Input(const unsigned char* data, std::size_t size) { Take(data, size, true); }
    void Output(const unsigned char* data, std::size_t size) { Take(data, size, false); }
    // True as soon as a difference is certain; Finish() also counts a difference in length.
    bool changed() const { return changed_; }
    bool Finish();

  private:
    void Take(const unsigned char* data, std::size_t size, bool fromInput);
    void Drop();

    std::string ahead_;  // bytes of one side not yet matched by the other
    std::size_t matched_ = 0;
    bool aheadIsInput_ = false;
    bool changed_ = false;
};

}  // namespace cli
