// The two stages share nothing but the bytes between them: the first stage never moves a line
// end and only changes blanks, so hygiene after it sees the same lines as the source had.
#include "engine/TextPipeline.h"

#include <cstring>

namespace engine {

// Exactly one first stage is chosen, in this order: none when indentation is kept, the indentation
// converter for leading-only work without listed stops, the column converter for any other
// editor-column work, and otherwise the window's converter. Hygiene is added only when some
// hygiene option asks for it.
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
    mark_ = options.hygiene.byteOrderMark;
    // With Keep there is nothing to settle, so Feed goes straight to the stages. Add and Remove
    // first hold up to three bytes of the text's start.
    markSettled_ = mark_ == ByteOrderMark::Keep;
}

// With no first stage the bytes pass through unchanged, so the bound is the input length itself.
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

std::size_t TextPipeline::StagesMax(std::size_t inputLength) const {
    const std::size_t first = FirstStageMax(inputLength);
    // Hygiene's bound is taken over the first stage's largest output, since that output is
    // hygiene's input.
    return hygiene_ ? hygiene_->MaxFeedOutput(first) : first;
}

std::size_t TextPipeline::StagesMaxFinish() const {
    const std::size_t first = FirstStageMaxFinish();
    // The first stage's finish bytes reach hygiene as one more chunk before hygiene's own Finish,
    // so both bounds add up.
    return hygiene_ ? hygiene_->MaxFeedOutput(first) + LineHygiene::MaxFinishOutput() : first;
}

unsigned char* TextPipeline::Between(std::size_t size) {
    if (betweenRoom_ < size) {
        // Freeing the old block before allocating keeps at most one block alive. Its bytes are
        // lost, which is harmless since each caller refills what it uses.
        between_.reset();
        between_.reset(new unsigned char[size]);
        betweenRoom_ = size;
    }
    return between_.get();
}

std::size_t TextPipeline::StagesFeed(const unsigned char* input, std::size_t inputLength,
                                     unsigned char* output) {
    if (!hygiene_)
        return FirstStageFeed(input, inputLength, output);
    // The first stage writes into the scratch buffer, sized by its own bound, and hygiene reads
    // that buffer as its input.
    unsigned char* const between = Between(FirstStageMax(inputLength));
    const std::size_t middle = FirstStageFeed(input, inputLength, between);
    return hygiene_->Feed(between, middle, output);
}

std::size_t TextPipeline::StagesFinish(unsigned char* output) {
    if (!hygiene_)
        return FirstStageFinish(output);
    unsigned char* const between = Between(FirstStageMaxFinish());
    const std::size_t middle = FirstStageFinish(between);
    // Order matters here. What the first stage held to the end, such as a final run of spaces,
    // must pass through hygiene before hygiene's Finish decides the text's end.
    const std::size_t written = hygiene_->Feed(between, middle, output);
    return written + hygiene_->Finish(output + written);
}

namespace {
constexpr unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
}

// While unsettled: the mark's bytes as far as they go, the rest of the mark yet to come.
std::size_t TextPipeline::PastTheMark(const unsigned char* input, std::size_t inputLength,
                                      unsigned char* output, bool atEnd) {
    std::size_t used = 0;
    // Matching resumes at markHeldSize_, so a mark split across chunks is still found. For
    // example, a chunk of EF BB holds two bytes and returns 0, and a next chunk of BF 41 completes
    // the mark.
    while (markHeldSize_ < 3 && used < inputLength && input[used] == kMark[markHeldSize_])
        markHeld_[markHeldSize_++] = input[used++];
    const bool whole = markHeldSize_ == 3;
    if (!whole && used == inputLength && !atEnd)
        return 0;  // so far the start of a mark: wait for the next bytes
    markSettled_ = true;
    std::size_t written = 0;
    // Text exists when a partial match was held or bytes follow the matched ones. For EF 41, one
    // byte is held and used is 1 of 2, so Add writes the mark, then EF, then 41. Empty text gets
    // no mark.
    const bool anyText = (!whole && markHeldSize_ > 0) || used < inputLength;
    // A whole mark already present is replaced by kMark, never doubled. Under Remove, a whole mark
    // is simply dropped.
    if (mark_ == ByteOrderMark::Add && (whole || anyText)) {
        std::memcpy(output, kMark, 3);
        written = 3;
    }
    // A partial match was not a mark, so its bytes go through the stages as ordinary text before
    // the rest.
    if (!whole && markHeldSize_ > 0)
        written += StagesFeed(markHeld_, markHeldSize_, output + written);
    return written + StagesFeed(input + used, inputLength - used, output + written);
}

std::size_t TextPipeline::MaxFeedOutput(std::size_t inputLength) const {
    // While unsettled, one Feed may write the mark, the held bytes through the stages (at most
    // three), and then the input.
    return markSettled_ ? StagesMax(inputLength) : 3 + StagesMax(3) + StagesMax(inputLength);
}

std::size_t TextPipeline::MaxFinishOutput() const {
    // At Finish at most two bytes can be held unsettled, because three would have settled the
    // mark.
    return markSettled_ ? StagesMaxFinish() : 3 + StagesMax(2) + StagesMaxFinish();
}

std::size_t TextPipeline::Feed(const unsigned char* input, std::size_t inputLength,
                               unsigned char* output) {
    if (!markSettled_)
        return PastTheMark(input, inputLength, output, false);
    return StagesFeed(input, inputLength, output);
}

std::size_t TextPipeline::Finish(unsigned char* output) {
    std::size_t written = 0;
    if (!markSettled_)
        written = PastTheMark(nullptr, 0, output, true);
    return written + StagesFinish(output + written);
}

}  // namespace engine
