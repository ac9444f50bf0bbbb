// The two stages share nothing but the bytes between them: the first stage never moves a line
// end and only changes blanks, so hygiene after it sees the same lines as the source had.
#include "engine/TextPipeline.h"

#include <algorithm>
#include <cstring>

TextPipeline::TextPipeline(const TextOptions& options) {
    if (options.keepIndentation) {
        // neither stage of conversion: the bytes go on to hygiene as they are
    } else if (options.leadingOnly) {
        indent_.emplace(static_cast<ConversionDirection>(options.conversion.direction),
                        options.conversion.tabWidth, options.fromWidth);
    } else {
        window_.emplace(options.conversion);
    }
    if (options.hygiene.Any())
        hygiene_.emplace(options.hygiene);
}

std::size_t TextPipeline::FirstStageMax(std::size_t inputLength) const {
    if (!window_ && !indent_)
        return inputLength;
    return window_ ? window_->MaxFeedOutput(inputLength) : indent_->MaxFeedOutput(inputLength);
}

std::size_t TextPipeline::FirstStageFeed(const unsigned char* input, std::size_t inputLength,
                                         unsigned char* output) {
    if (!window_ && !indent_) {
        if (inputLength)
            std::memcpy(output, input, inputLength);
        return inputLength;
    }
    return window_ ? window_->Feed(input, inputLength, output)
                   : indent_->Feed(input, inputLength, output);
}

std::size_t TextPipeline::FirstStageFinish(unsigned char* output) {
    return window_ ? window_->Finish(output) : indent_ ? indent_->Finish(output) : 0;
}

std::size_t TextPipeline::MaxFeedOutput(std::size_t inputLength) const {
    const std::size_t first = FirstStageMax(inputLength);
    return hygiene_ ? hygiene_->MaxFeedOutput(first) : first;
}

std::size_t TextPipeline::MaxFinishOutput() const {
    const std::size_t first = window_   ? StreamConverter::MaxFinishOutput()
                              : indent_ ? IndentConverter::MaxFinishOutput()
                                        : 0;
    return hygiene_ ? hygiene_->MaxFeedOutput(first) + LineHygiene::MaxFinishOutput() : first;
}

std::size_t TextPipeline::Feed(const unsigned char* input, std::size_t inputLength,
                               unsigned char* output) {
    if (!hygiene_)
        return FirstStageFeed(input, inputLength, output);
    between_.resize(std::max(between_.size(), FirstStageMax(inputLength)));
    const std::size_t middle = FirstStageFeed(input, inputLength, between_.data());
    return hygiene_->Feed(between_.data(), middle, output);
}

std::size_t TextPipeline::Finish(unsigned char* output) {
    if (!hygiene_)
        return FirstStageFinish(output);
    unsigned char last[64];
    static_assert(sizeof last >= StreamConverter::MaxFinishOutput());
    static_assert(sizeof last >= IndentConverter::MaxFinishOutput());
    const std::size_t middle = FirstStageFinish(last);
    const std::size_t written = hygiene_->Feed(last, middle, output);
    return written + hygiene_->Finish(output + written);
}
