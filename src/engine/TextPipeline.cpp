// The two stages share nothing but the bytes between them: the first stage never moves a line
// end and only changes blanks, so hygiene after it sees the same lines as the source had.
#include "engine/TextPipeline.h"

#include <algorithm>
#include <cstring>

TextPipeline::TextPipeline(const TextOptions& options) {
    const auto direction = static_cast<ConversionDirection>(options.conversion.direction);
    if (options.keepIndentation) {
        // neither stage of conversion: the bytes go on to hygiene as they are
    } else if (options.leadingOnly && !options.tabStops.IsList()) {
        indent_.emplace(direction, options.conversion.tabWidth, options.fromWidth);
    } else if (options.EditorColumns()) {
        columns_.emplace(direction, options.conversion.tabWidth, options.tabStops,
                         options.leadingOnly);
    } else {
        window_.emplace(options.conversion);
    }
    if (options.hygiene.Any())
        hygiene_.emplace(options.hygiene);
}

std::size_t TextPipeline::FirstStageMax(std::size_t inputLength) const {
    return window_    ? window_->MaxFeedOutput(inputLength)
           : indent_  ? indent_->MaxFeedOutput(inputLength)
           : columns_ ? columns_->MaxFeedOutput(inputLength)
                      : inputLength;
}

std::size_t TextPipeline::FirstStageFeed(const unsigned char* input, std::size_t inputLength,
                                         unsigned char* output) {
    if (window_)
        return window_->Feed(input, inputLength, output);
    if (indent_)
        return indent_->Feed(input, inputLength, output);
    if (columns_)
        return columns_->Feed(input, inputLength, output);
    if (inputLength)
        std::memcpy(output, input, inputLength);
    return inputLength;
}

std::size_t TextPipeline::FirstStageFinish(unsigned char* output) {
    return window_    ? window_->Finish(output)
           : indent_  ? indent_->Finish(output)
           : columns_ ? columns_->Finish(output)
                      : 0;
}

std::size_t TextPipeline::FirstStageMaxFinish() const {
    return window_    ? StreamConverter::MaxFinishOutput()
           : indent_  ? IndentConverter::MaxFinishOutput()
           : columns_ ? columns_->MaxFinishOutput()
                      : 0;
}

std::size_t TextPipeline::MaxFeedOutput(std::size_t inputLength) const {
    const std::size_t first = FirstStageMax(inputLength);
    return hygiene_ ? hygiene_->MaxFeedOutput(first) : first;
}

std::size_t TextPipeline::MaxFinishOutput() const {
    const std::size_t first = FirstStageMaxFinish();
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
    between_.resize(std::max(between_.size(), FirstStageMaxFinish()));
    const std::size_t middle = FirstStageFinish(between_.data());
    const std::size_t written = hygiene_->Feed(between_.data(), middle, output);
    return written + hygiene_->Finish(output + written);
}
