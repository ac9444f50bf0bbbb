// One streaming pass of everything vyn-convert does to a text: the window's conversion, the
// indentation converter or the editor's columns, then line hygiene when any is asked. Without
// hygiene the first stage writes straight to the caller, so the window's rules give exactly
// StreamConverter's bytes at its speed. Chunks of any size give the bytes of one pass. A byte
// order mark to add or remove is settled in front of both stages: the first three bytes are held
// until they show whether the text starts with one.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/ColumnConverter.h"
#include "engine/IndentConverter.h"
#include "engine/LineHygiene.h"
#include "engine/StreamConverter.h"
#include "engine/TextOptions.h"

namespace engine {

class TextPipeline {
  public:
    explicit TextPipeline(const TextOptions& options);

    // Room the next Feed needs: it may grow between calls while trimming holds blanks.
    std::size_t MaxFeedOutput(std::size_t inputLength) const;
    std::size_t MaxFinishOutput() const;

    std::size_t Feed(const unsigned char* input, std::size_t inputLength, unsigned char* output);
    std::size_t Finish(unsigned char* output);
    // Right after a line end, what is held as perhaps the text's last (LineHygiene's
    // TakeHeldAtLineEnd): for a text cut into pieces at line ends, each converted on its own.
    void TakeHeldAtLineEnd(std::string& into) {
        if (hygiene_)
            hygiene_->TakeHeldAtLineEnd(into);
    }

  private:
    std::size_t StagesMax(std::size_t inputLength) const;
    std::size_t StagesFeed(const unsigned char* input, std::size_t inputLength,
                           unsigned char* output);
    std::size_t StagesFinish(unsigned char* output);
    std::size_t StagesMaxFinish() const;
    // Bytes of the text's start held (or, when none are, `input` itself) handed on; the mark
    // is settled once they are known.
    std::size_t PastTheMark(const unsigned char* input, std::size_t inputLength,
                            unsigned char* output, bool atEnd);

    std::size_t FirstStageMax(std::size_t inputLength) const;
    std::size_t FirstStageFeed(const unsigned char* input, std::size_t inputLength,
                               unsigned char* output);
    std::size_t FirstStageFinish(unsigned char* output);
    std::size_t FirstStageMaxFinish() const;

    std::optional<StreamConverter> window_;
    std::optional<IndentConverter> indent_;
    std::optional<ColumnConverter> columns_;
    std::optional<LineHygiene> hygiene_;
    unsigned char* Between(std::size_t size);

    // The first stage's bytes on their way to hygiene. Left uninitialised and never copied when
    // it grows: each feed fills what it uses, and fresh pages cost more than the conversion.
    std::unique_ptr<unsigned char[]> between_;
    std::size_t betweenRoom_ = 0;
    ByteOrderMark mark_ = ByteOrderMark::Keep;
    bool markSettled_ = true;
    unsigned char markHeld_[3] = {};  // the text's first bytes while the mark is unsettled
    std::size_t markHeldSize_ = 0;
};

}  // namespace engine
