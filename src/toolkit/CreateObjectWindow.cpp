// Building a window from its object record: the window hidden in the toolkit's plain-window
// class, then (inside its creation, before the program's procedure hears of it) its styles,
// background, icon, caption and controls; then WM_CREATE for the program; then the focus noted
// and the window shown. The messages of the finished window are ToolkitWindowProc's.
#include "toolkit/ToolkitState.h"

using namespace toolkit;

namespace {

constexpr int kFallbackShowCommand = sys::SW_SHOWNORMAL;

// Everything the record says about the window itself, applied while it is being created.
void ApplyWindowRecord(WindowState& state) {
    const ObjectRecord& record = state.record;
    sys::HWND window = state.window;
    sys::SetWindowLongPtrA(window, sys::GWL_STYLE, sys::LONG_PTR(record.style & ~sys::WS_VISIBLE));
    sys::SetWindowLongPtrA(window, sys::GWL_EXSTYLE, sys::LONG_PTR(record.exStyle));
    sys::SetWindowLongPtrA(window, sys::GWLP_USERDATA, record.userData);
    state.backgroundBrush = sys::CreateSolidBrush(sys::GetSysColor(record.backgroundColor));
    if (record.icon != 0) {
        sys::HICON icon = sys::LoadIconA(Globals().instance, sys::MAKEINTRESOURCEA(record.icon));
        if (icon != nullptr) {
            sys::SendMessageA(window, sys::WM_SETICON, sys::ICON_BIG, sys::LPARAM(icon));
        }
    }
    sys::SetWindowTextA(window, record.text != nullptr ? record.text : "");
}

}  // namespace

namespace toolkit {

// The toolkit's part of WM_CREATE; -1 aborts the creation.
sys::LRESULT BuildWindowContents(WindowState& state, sys::WPARAM wParam, sys::LPARAM lParam) {
    ApplyWindowRecord(state);
    if (!CreateControls(state))
        return -1;
    if (state.record.windowProcedure != nullptr &&
        state.record.windowProcedure(state.window, sys::WM_CREATE, wParam, lParam) == -1) {
        return -1;
    }
    return 0;
}

}  // namespace toolkit

sys::HWND CreateObjectWindow(ObjectRecord* record, sys::HWND parent, int modal, int dialogParam) {
    (void)modal;        // only dialog boxes are modal; this toolkit makes plain windows
    (void)dialogParam;  // likewise only for dialog boxes
    if (record == nullptr)
        return nullptr;
    ToolkitGlobals& globals = Globals();

    auto* state = new WindowState;
    state->record = *record;  // the toolkit's own copy; the texts stay the record's until closing
    int left = record->systemChoosesPosition ? sys::CW_USEDEFAULT : record->left;
    int top = record->systemChoosesPosition ? sys::CW_USEDEFAULT : record->top;

    globals.windowBeingCreated = state;
    state->creating = true;
    sys::HWND window =
        sys::CreateWindowExA(record->exStyle, globals.plainWindowClass.c_str(), record->text,
                             record->style & ~sys::WS_VISIBLE, left, top, record->width,
                             record->height, parent, nullptr, globals.instance, state);
    if (globals.windowBeingCreated == state)
        globals.windowBeingCreated = nullptr;
    state->creating = false;

    if (window == nullptr) {
        // An aborted creation: whatever was made is gone with the window (its destruction took
        // the state out of the map); what is left of the state goes here.
        if (state->window != nullptr && FindWindowState(state->window) == state) {
            ReleaseControls(*state);
            Globals().windows.erase(state->window);
        }
        delete state;
        return nullptr;
    }

    if (ControlState* first = FirstFocusable(*state))
        state->focusOnActivation = first->window;
    if (record->visible || (record->style & sys::WS_VISIBLE) != 0) {
        int show = record->windowState != 0 ? record->windowState : kFallbackShowCommand;
        sys::ShowWindow(window, show);
        if (state->focusOnActivation != nullptr)
            sys::SetFocus(state->focusOnActivation);
        sys::InvalidateRect(window, nullptr, sys::TRUE);
        sys::UpdateWindow(window);
    }
    return window;
}
