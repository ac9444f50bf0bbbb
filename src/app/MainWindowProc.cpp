// The main window's procedure: prepares the controls at creation, turns the controls'
// notifications into conversions, keeps the right box in step with the left one, hands the
// buttons and drops to loading and saving, and releases the texts when the window closes.
// Everything returns 0, so the toolkit's default handling always follows.
#include "app/MainWindowProc.h"

#include "app/LoadSourceFile.h"
#include "app/RefreshConversion.h"
#include "app/SaveConvertedText.h"
#include "platform/FileApi.h"
#include "platform/ShellApi.h"

namespace {

constexpr const char* kIntroText =
    "; Vyn - converts tabs to spaces and back\r\n"
    "; Written in C++ with Qt\r\n"
    "; Drag a file here or click open to start.\r\n"
    "; Realtime conversion appears on the right.";

void FillList(sys::HWND window, int id, const char* const* items, int count, int selection) {
    for (int i = 0; i < count; ++i)
        sys::SendDlgItemMessageA(window, id, sys::CB_ADDSTRING, 0,
                                 reinterpret_cast<sys::LPARAM>(items[i]));
    sys::SendDlgItemMessageA(window, id, sys::CB_SETCURSEL, static_cast<sys::WPARAM>(selection), 0);
}

void OnCreate(sys::HWND window, ConverterState& state) {
    InitOpenDialog(window, state);
    InitSaveDialog(window, state);
    FillList(window, kDirectionBoxId, kDirectionItems, kDirectionItemCount, kFirstDirectionItem);
    FillList(window, kWidthBoxId, kWidthItems, kWidthItemCount, kWidestWidthItem);
    sys::SetDlgItemTextA(window, kSourceBoxId, kIntroText);
    sys::DragAcceptFiles(window, sys::TRUE);
}

// Any notification of the left box: the right box is shown again from the same first line.
void KeepOutputInStep(sys::HWND window, ConverterState& state) {
    state.firstVisibleLine = static_cast<std::int32_t>(
        sys::SendDlgItemMessageA(window, kSourceBoxId, sys::EM_GETFIRSTVISIBLELINE, 0, 0));
    ShowConvertedText(window, state);
}

void OnCommand(sys::HWND window, ConverterState& state, sys::WPARAM wParam) {
    const sys::WORD code = sys::HIWORD(wParam);
    switch (sys::LOWORD(wParam)) {
        case kSourceBoxId:
            KeepOutputInStep(window, state);
            break;
        case kOpenButtonId:
            OpenSourceFile(window, state, code);
            break;
        case kDirectionBoxId:
        case kWidthBoxId:
            if (code == sys::CBN_SELCHANGE)
                RefreshConversion(window, state);
            break;
        case kStripBoxId:
        case kTruncateBoxId:
            if (code == sys::BN_CLICKED)
                RefreshConversion(window, state);
            break;
        case kSaveButtonId:
            SaveConvertedText(window, state, code);
            break;
        default:
            break;  // the right box and anything else: nothing
    }
}

// The texts go with the window; the left box may still notify while the window goes, and that
// must find nothing to show.
void OnClose(ConverterState& state) {
    state.session.Close();
}

}  // namespace

sys::LRESULT MainWindowProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam, sys::LPARAM) {
    // The run's state record sits in the window's user-data slot from before WM_CREATE on.
    auto* record =
        reinterpret_cast<ConverterState*>(sys::GetWindowLongPtrA(window, sys::GWLP_USERDATA));
    if (record == nullptr)
        return 0;
    ConverterState& state = *record;
    switch (message) {
        case sys::WM_CREATE:
            OnCreate(window, state);
            break;
        case sys::WM_COMMAND:
            OnCommand(window, state, wParam);
            break;
        case sys::WM_DROPFILES:
            AcceptDroppedFile(window, state, reinterpret_cast<sys::HDROP>(wParam));
            break;
        case sys::WM_CLOSE:
            OnClose(state);
            break;
        default:
            break;
    }
    return 0;
}
