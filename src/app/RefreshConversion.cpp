// The conversion refresh as the window sees it: options from the controls, the check boxes'
// enabled states, the session's conversion, and the display step that keeps the right box in
// step with the left one. The session decides what to convert and into which buffer; the toolkit
// turns WM_ENABLE into a real change of a control's enabled state.
#include "app/RefreshConversion.h"

#include <climits>
#include <cstdint>

using engine::ConversionOptions;
using engine::TabsToSpaces;

namespace {

// True when the right box shows the session's current output, given to it by the display step
// and unchanged since (every conversion counts as a new output).
bool OutputBoxHoldsOutput(sys::HWND window, const ConverterState& state) {
    const ConverterSession& session = state.session;
    if (session.OutputText() == nullptr || state.shownConversion != session.Conversions())
        return false;
    // A box that could not take the text shows nothing: that is worth another try.
    const bool outputEmpty = session.OutputText()[0] == 0;
    const bool boxEmpty =
        sys::SendDlgItemMessageA(window, kOutputBoxId, sys::WM_GETTEXTLENGTH, 0, 0) == 0;
    return outputEmpty == boxEmpty;
}

bool IsChecked(sys::HWND window, int id) {
    return sys::SendDlgItemMessageA(window, id, sys::BM_GETCHECK, 0, 0) ==
           static_cast<sys::LRESULT>(sys::BST_CHECKED);
}

ConversionOptions ReadOptions(sys::HWND window, ConversionOptions options) {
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
    return options;
}

}  // namespace

void RefreshConversion(sys::HWND window, ConverterState& state) {
    state.firstVisibleLine = static_cast<std::int32_t>(
        sys::SendDlgItemMessageA(window, kSourceBoxId, sys::EM_GETFIRSTVISIBLELINE, 0, 0));
    ConverterSession& session = state.session;
    const ConversionOptions options = ReadOptions(window, session.Options());
    // The right box gives back its loan of the output, so that the session writes the new text
    // into the same buffer: no second buffer of fresh pages for the system to clear, and half the
    // memory. Without a source the box keeps what it shows.
    if (session.HasSource()) {
        sys::SetDlgItemTextA(window, kOutputBoxId, nullptr);
        state.shownConversion = 0;
    }
    if (session.Refresh(options))
        ShowConvertedText(window, state);
}

void ShowConvertedText(sys::HWND window, ConverterState& state) {
    sys::LPARAM lines = state.firstVisibleLine;
    sys::WPARAM columns = 0;
    if (OutputBoxHoldsOutput(window, state)) {
        // The same text again: what setting it would do to the view, without indexing the whole
        // text on every notification of the left box. The caret and the selection go to the
        // start, the view to the first column and the left box's line.
        sys::SendDlgItemMessageA(window, kOutputBoxId, sys::EM_SETSEL, 0, 0);
        lines -= sys::SendDlgItemMessageA(window, kOutputBoxId, sys::EM_GETFIRSTVISIBLELINE, 0, 0);
        columns = static_cast<sys::WPARAM>(sys::LPARAM{-INT_MAX});
    } else {
        sys::SetDlgItemTextA(window, kOutputBoxId, nullptr);
        sys::SetDlgItemSharedText(window, kOutputBoxId, state.session.LendOutput());
        state.shownConversion = state.session.Conversions();
    }
    sys::SendDlgItemMessageA(window, kOutputBoxId, sys::EM_LINESCROLL, columns, lines);
}
