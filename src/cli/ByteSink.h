// Where converted bytes go when they go to standard output: the batch decides the order in
// which files reach it; a conversion only hands over its bytes.
#pragma once

#include <cstddef>

namespace cli {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes all `size` bytes; false when the output has failed and the conversion should stop.
    virtual bool Put(const unsigned char* data, std::size_t size) = 0;
};

}  // namespace cli
