// The reference converter: one byte at a time, each rule written out as it reads, with the column
// counter as a one-byte value that wraps from 255 to 0. No tables, no look-ahead tricks.
#include "reference/ReferenceConverter.h"

using engine::ConversionOptions;
using engine::TabsToSpaces;

namespace {

constexpr char kTab = '\t';
constexpr char kSpace = ' ';

bool EndsTabCell(std::uint8_t counter, std::uint8_t tabWidth) {
    return counter % tabWidth == 0;  // 0 is a multiple of every width
}

class Converter {
  public:
    Converter(const ConversionOptions& options, std::string_view source)
        : options_(options), source_(source) {}

    ReferenceResult Run() {
        while (position_ < source_.size()) {
            const unsigned char byte = static_cast<unsigned char>(source_[position_]);
            if (byte == 0) {
                break;
            }
            const bool expanding = options_.direction == TabsToSpaces;
            if (byte == '\t' && expanding) {
                ExpandTab();
            } else if (byte == ' ' && expanding) {
                ExpandingSpace();
            } else if (byte == ' ') {
                CompressSpaces();
            } else if (byte == '\r' || byte == '\n') {
                out_.text += static_cast<char>(byte);
                out_.column = 1;
                ++position_;
            } else {
                out_.text += static_cast<char>(byte);  // a tab when compressing, too
                ++out_.column;
                ++position_;
            }
        }
        return out_;
    }

  private:
    bool SpaceAt(std::size_t at) const { return at < source_.size() && source_[at] == kSpace; }

    void ExpandTab() {
        ++position_;
        for (;;) {
            const std::uint8_t noted = out_.column;
            out_.text += kSpace;
            ++out_.column;
            if (EndsTabCell(noted, options_.tabWidth)) {
                return;
            }
        }
    }

    void ExpandingSpace() {
        ++position_;
        out_.text += kSpace;
        ++out_.column;
        if (options_.stripExcessSpacing != 0) {
            while (SpaceAt(position_)) {
                ++position_;
            }
        }
    }

    // One segment: spaces up to the end of a tab cell or the end of the run.
    void CompressSpaces() {
        unsigned count = 1;
        ++position_;
        for (;;) {
            const std::uint8_t noted = out_.column;
            ++out_.column;
            if (EndsTabCell(noted, options_.tabWidth)) {
                if (count >= 2) {
                    out_.text += kTab;
                } else {
                    FinishSegment(count);
                }
                return;
            }
            if (!SpaceAt(position_)) {
                FinishSegment(count);
                return;
            }
            ++position_;
            ++count;
        }
    }

    void FinishSegment(unsigned count) {
        if (options_.truncateTrailingSpaces == 0) {
            out_.text.append(count, kSpace);
            return;
        }
        if (!out_.text.empty() && out_.text.back() == kTab) {
            return;
        }
        if (out_.column == 0) {
            return;
        }
        // Nothing written yet counts as "not a tab": a leading run gives one space.
        out_.text += kSpace;
    }

    ConversionOptions options_;
    std::string_view source_;
    std::size_t position_ = 0;
    ReferenceResult out_;
};

}  // namespace

ReferenceResult ReferenceConvertWithColumn(const ConversionOptions& options,
                                           std::string_view source) {
    return Converter(options, source).Run();
}

std::string ReferenceConvert(const ConversionOptions& options, std::string_view source) {
    return ReferenceConvertWithColumn(options, source).text;
}
