// The conversion refresh: options from the controls, the check boxes' enabled states, the whole
// source converted into a fresh output buffer, and the display step that keeps the right box in
// step with the left one. The engine does the converting; the toolkit turns WM_ENABLE into a
// real change of a control's enabled state.
#include "app/RefreshConversion.h"

#include <climits>
#include <cstdint>
#include <limits>

#include "engine/TwoCoreConversion.h"
#include "platform/FileApi.h"

using engine::ConversionOptions;
using engine::ConvertMeasured;
using engine::MeasuredSizeBound;
using engine::MeasureSource;
using engine::TabsToSpaces;

namespace {

// The output leaves the state, to be written again or freed (null when there was none).
struct Buffer {
    unsigned char* text;
    std::size_t room;
};
Buffer TakeOutput(ConverterState& state) {
    const Buffer output{state.outputText, state.outputRoom};
    state.outputText = nullptr;
    state.outputRoom = 0;
    // The buffer may be written again: what the right box holds no longer counts.
    state.shownOutput = nullptr;
    return output;
}

void Free(Buffer buffer) {
    if (buffer.text != nullptr)
        sys::LocalFree(buffer.text);
}

// A buffer of at least `size` bytes: the old output when it fits (and is not much too big, and no
// box still holds it), else a new one. Its bytes past what the engine writes are not cleared.
Buffer OutputBuffer(Buffer old, std::size_t size) {
    if (old.text != nullptr && old.room >= size && old.room / 4 <= size &&
        !sys::BlockIsShared(old.text))
        return old;
    Free(old);
    return {static_cast<unsigned char*>(sys::LocalAlloc(sys::LPTR, size)), size};
}

// True when the right box holds a copy of the current output, given to it by the display step
// and unchanged since (only the refresh writes an output, always into a new buffer).
bool OutputBoxHoldsOutput(sys::HWND window, const ConverterState& state) {
    if (state.outputText == nullptr || state.outputText != state.shownOutput)
        return false;
    // A box that could not keep a copy shows nothing: that is worth another try.
    const bool outputEmpty = state.outputText[0] == 0;
    const bool boxEmpty =
        sys::SendDlgItemMessageA(window, kOutputBoxId, sys::WM_GETTEXTLENGTH, 0, 0) == 0;
    return outputEmpty == boxEmpty;
}

bool IsChecked(sys::HWND window, int id) {
    return sys::SendDlgItemMessageA(window, id, sys::BM_GETCHECK, 0, 0) ==
           static_cast<sys::LRESULT>(sys::BST_CHECKED);
}

void ReadOptions(sys::HWND window, ConverterState& state) {
    ConversionOptions& options = state.options;
    const sys::LRESULT direction =
        sys::SendDlgItemMessageA(window, kDirectionBoxId, sys::CB_GETCURSEL, 0, 0);
    options.direction = static_cast<std::uint8_t>(direction & 0xFF);

    // The check box of the other direction is disabled; its mark stays and is still read.
    const bool expanding = options.direction == TabsToSpaces;
    sys::SendDlgItemMessageA(window, kStripBoxId, sys::WM_ENABLE, expanding ? 1 : 0, 0);
    sys::SendDlgItemMessageA(window, kTruncateBoxId, sys::WM_ENABLE, expanding ? 0 : 1, 0);
    options.stripExcessSpacing = IsChecked(window, kStripBoxId) ? 1 : 0;
    options.truncateTrailingSpaces = IsChecked(window, kTruncateBoxId) ? 1 : 0;

    // The engine divides by the width: a box that reports no choice keeps the width it had.
    const sys::LRESULT width =
        sys::SendDlgItemMessageA(window, kWidthBoxId, sys::CB_GETCURSEL, 0, 0);
    if (width >= 0 && width < kWidthItemCount)
        options.tabWidth = static_cast<std::uint8_t>(width + kNarrowestWidth);
}

}  // namespace

void RefreshConversion(sys::HWND window, ConverterState& state) {
    state.firstVisibleLine = static_cast<std::int32_t>(
        sys::SendDlgItemMessageA(window, kSourceBoxId, sys::EM_GETFIRSTVISIBLELINE, 0, 0));
    ReadOptions(window, state);
    if (state.sourceSize == 0 || state.sourceText == nullptr) {
        Free(TakeOutput(state));  // nothing to show: the last output goes too
        return;
    }

    // The right box lets go of the output it shows, so that the new one is written into the same
    // buffer: no second buffer of fresh pages for the system to clear, and half the memory.
    sys::SetDlgItemTextA(window, kOutputBoxId, nullptr);
    const Buffer old = TakeOutput(state);

    // Sized for the worst case of this very text (every tab at full width), so that a text dense
    // in tabs converts whole at any width. The text is measured once, at its first refresh.
    if (state.measuredSource != state.sourceText) {
        state.sourceMeasure = MeasureSource(state.sourceText, state.sourceSize - 1);
        state.measuredSource = state.sourceText;
    }
    const std::uint64_t bound = MeasuredSizeBound(state.options, state.sourceMeasure);
    if (bound <= std::numeric_limits<std::size_t>::max()) {
        const Buffer output = OutputBuffer(old, static_cast<std::size_t>(bound));
        state.outputText = output.text;
        state.outputRoom = output.text != nullptr ? output.room : 0;
    } else {
        Free(old);
    }
    if (state.outputText != nullptr) {
        // A large text on both cores; the byte after the text is zero, whatever the buffer held.
        ConvertMeasured(state.options, state.sourceText, state.sourceMeasure, state.outputText,
                        state.column);
        ++state.conversions;
    }
    ShowConvertedText(window, state);
}

void ShowConvertedText(sys::HWND window, ConverterState& state) {
    sys::LPARAM lines = state.firstVisibleLine;
    sys::WPARAM columns = 0;
    if (OutputBoxHoldsOutput(window, state)) {
        // The same text again: what setting it would do to the view, without copying and
        // indexing the whole text on every notification of the left box. The caret and the
        // selection go to the start, the view to the first column and the left box's line.
        sys::SendDlgItemMessageA(window, kOutputBoxId, sys::EM_SETSEL, 0, 0);
        lines -= sys::SendDlgItemMessageA(window, kOutputBoxId, sys::EM_GETFIRSTVISIBLELINE, 0, 0);
        columns = static_cast<sys::WPARAM>(sys::LPARAM{-INT_MAX});
    } else {
        sys::SetDlgItemTextA(window, kOutputBoxId, nullptr);
        sys::SetDlgItemTextA(window, kOutputBoxId, reinterpret_cast<const char*>(state.outputText));
        state.shownOutput = state.outputText;
    }
    sys::SendDlgItemMessageA(window, kOutputBoxId, sys::EM_LINESCROLL, columns, lines);
}
