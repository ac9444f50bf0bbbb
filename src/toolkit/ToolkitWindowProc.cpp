// The procedure of the toolkit's windows: it offers each message to the program's procedure
// first and does its own handling when that answers 0 — the default handling, the controls'
// colours, the painting of owner-drawn push buttons, the focus on activation, and at the window's
// end the release of what it made and, for the main window, the quit message.
#include "toolkit/ToolkitState.h"

namespace toolkit {
// Routes each message of the toolkit's windows through two passes around the program's procedure.
// StateOf ties the handle to its WindowState, claiming the pending state at the first message so
// WM_NCCREATE and WM_CREATE already find it. The first switch handles creation, destruction, owner
// drawing and Tab without offering the message to the program first; WM_CREATE reaches the program
// only through BuildWindowContents. Every other message goes to the program first, and the state
// is looked up again afterwards. A nonzero answer from the program mostly stands; zero lets the
// toolkit's own handling and DefWindowProcA follow.
sys::LRESULT BuildWindowContents(WindowState& state, sys::WPARAM wParam, sys::LPARAM lParam);
}

using namespace toolkit;

namespace {

// The state of a window, claiming the one being created at its first message.
WindowState* StateOf(sys::HWND window) {
    // A handle already in the map is answered at once; otherwise only a pending state whose window
    // is still null is claimed, so once it holds a handle any other unknown handle gets null and
    // only default handling.
    if (WindowState* state = FindWindowState(window))
        return state;
    ToolkitGlobals& globals = Globals();
    WindowState* pending = globals.windowBeingCreated;
    if (pending == nullptr || pending->window != nullptr)
        return nullptr;
    pending->window = window;
    globals.windows[window] = pending;
    // Setting the main window at its first message lets the program read it from WM_CREATE on.
    if (pending->record.isMainWindow)
        TheAppRecord().mainWindow = window;
    return pending;
}

sys::LRESULT OfferToProgram(WindowState& state, sys::UINT message, sys::WPARAM wParam,
                            sys::LPARAM lParam) {
    if (state.record.windowProcedure == nullptr)
        return 0;
    return state.record.windowProcedure(state.window, message, wParam, lParam);
}

// The control a colour request or a drawing request comes from (a combo box's edit field
// counts as its combo box).
ControlState* RequestingControl(WindowState& state, sys::HWND child) {
    ControlState* control = FindControl(child);
    // A control that belongs to another toolkit window yields null, so one window never answers
    // for another window's children.
    return control != nullptr && OwnerOfControl(control) == &state ? control : nullptr;
}

sys::LRESULT AnswerColourRequest(ControlState& control, sys::HDC context) {
    const ObjectRecord& record = *control.record;
    sys::SetBkMode(context, sys::TRANSPARENT);
    if (control.font != nullptr)
        sys::SelectObject(context, control.font);
    sys::SetTextColor(context, sys::GetSysColor(record.textColor));
    // The brush is made at the first request and kept in the ControlState, so later requests
    // return the same handle.
    if (control.backgroundBrush == nullptr) {
        control.backgroundBrush = sys::CreateSolidBrush(sys::GetSysColor(record.backgroundColor));
    }
    return reinterpret_cast<sys::LRESULT>(control.backgroundBrush);
}

bool IsColourRequest(sys::UINT message) {
    return message == sys::WM_CTLCOLOREDIT || message == sys::WM_CTLCOLORLISTBOX ||
           message == sys::WM_CTLCOLORBTN || message == sys::WM_CTLCOLORSCROLLBAR ||
           message == sys::WM_CTLCOLORSTATIC;
}

bool IsEditRedrawNotification(sys::WORD code) {
    return code == sys::EN_CHANGE || code == sys::EN_UPDATE || code == sys::EN_VSCROLL ||
           code == sys::EN_HSCROLL;
}

void DestroyWindowState(WindowState& state) {
    ToolkitGlobals& globals = Globals();
    // Controls are released before the program hears WM_DESTROY, and endsLoop is read before the
    // state may be deleted below; creationAborted keeps an aborted creation or CloseToolkit from
    // posting a quit.
    ReleaseControls(state);
    OfferToProgram(state, sys::WM_DESTROY, 0, 0);
    bool endsLoop = state.record.isMainWindow && !state.creationAborted;
    if (TheAppRecord().mainWindow == state.window)
        TheAppRecord().mainWindow = nullptr;
    globals.windows.erase(state.window);
    state.destroyed = true;
    // While CreateObjectWindow is still running it uses the state afterwards and deletes it
    // itself, so only the flag is set here; the quit is posted from the saved flag because the
    // state may already be gone.
    if (!state.creating)
        delete &state;
    if (endsLoop)
        sys::PostQuitMessage(0);
}

void RestoreFocus(WindowState& state) {
    sys::HWND target = state.focusOnActivation;
    ControlState* control = FindControl(target);
    // Falls back to the first focusable control when the remembered handle is null, not a control,
    // hidden or disabled.
    if (control == nullptr || !CanTakeFocus(*control)) {
        control = FirstFocusable(state);
        target = control != nullptr ? control->window : nullptr;
    }
    if (target != nullptr)
        sys::SetFocus(target);
}

}  // namespace

sys::LRESULT ToolkitWindowProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam,
                               sys::LPARAM lParam) {
    WindowState* state = StateOf(window);
    if (state == nullptr)
        return sys::DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
        case sys::WM_CREATE: {
            sys::LRESULT result = BuildWindowContents(*state, wParam, lParam);
            if (result == -1)
                state->creationAborted = true;
            // Any answer other than -1 is reported as 0.
            return result == -1 ? -1 : 0;
        }
        case sys::WM_DESTROY:
            DestroyWindowState(*state);
            return 0;
        case sys::WM_DRAWITEM: {
            // The owner-drawn push buttons are the toolkit's to paint.
            auto* item = reinterpret_cast<const sys::DRAWITEMSTRUCT*>(lParam);
            ControlState* control =
                item != nullptr ? RequestingControl(*state, item->hwndItem) : nullptr;
            // Other owner-drawn types, and items from children that are not this window's
            // controls, go on to the program.
            if (control != nullptr && item->CtlType == sys::ODT_BUTTON) {
                PaintPushButton(*control, *item);
                return sys::TRUE;
            }
            break;
        }
        case sys::WM_NCCREATE:  // the window is not built yet: nothing for the program
        case sys::WM_SETCURSOR:
            return sys::DefWindowProcA(window, message, wParam, lParam);
        case sys::WM_KEYDOWN:
            // Tab while the window itself has the focus: into the controls.
            if (wParam == sys::VK_TAB) {
                // GetKeyState is negative while Shift is down, so Shift+Tab moves backward; a null
                // start means the first control going forward or the last going back.
                MoveFocus(*state, nullptr, sys::GetKeyState(int(sys::VK_SHIFT)) >= 0);
                return 0;
            }
            break;
        default:
            break;
    }

    sys::LRESULT result = OfferToProgram(*state, message, wParam, lParam);
    // The program's procedure may have destroyed the window meanwhile.
    state = FindWindowState(window);
    if (state == nullptr)
        return result;

    switch (message) {
        case sys::WM_CLOSE:
            // A nonzero answer from the program keeps DefWindowProcA, which would destroy the
            // window, from running.
            if (result != 0)
                return 1;
            return sys::DefWindowProcA(window, message, wParam, lParam);
        case sys::WM_COMMAND: {
            ControlState* control = RequestingControl(*state, reinterpret_cast<sys::HWND>(lParam));
            // Only multi-line edit boxes are repainted on change, update or scroll notices; for
            // them the default handling runs only when the program answered 0.
            bool redraw = control != nullptr && control->record->kind == ObjectKind::Edit &&
                          control->record->multiLine &&
                          IsEditRedrawNotification(sys::HIWORD(wParam));
            if (!redraw)
                return result;
            if (result == 0)
                result = sys::DefWindowProcA(window, message, wParam, lParam);
            sys::InvalidateRect(control->window, nullptr, sys::TRUE);
            return result;
        }
        case sys::WM_ACTIVATE:
            if (result != 0)
                return result;
            // On deactivation the focused control is remembered if it is this window's; on
            // activation the focus goes back to it or to the first focusable control.
            if (sys::LOWORD(wParam) == sys::WA_INACTIVE) {
                sys::HWND focus = sys::GetFocus();
                ControlState* control = FindControl(focus);
                if (control != nullptr && OwnerOfControl(control) == state) {
                    state->focusOnActivation = control->window;
                }
            } else {
                RestoreFocus(*state);
            }
            return 0;
        case sys::WM_ERASEBKGND:
            if (result != 0)
                return result;
            // wParam is the device context; without one, or without the window's own brush,
            // DefWindowProcA paints the class background.
            if (wParam != 0 && state->backgroundBrush != nullptr) {
                sys::RECT client{};
                sys::GetClientRect(window, &client);
                sys::FillRect(reinterpret_cast<sys::HDC>(wParam), &client, state->backgroundBrush);
                return 1;
            }
            break;
        default:
            // A colour request is answered only when the program returned 0 and the child is one
            // of this window's controls.
            if (IsColourRequest(message) && result == 0) {
                ControlState* control =
                    RequestingControl(*state, reinterpret_cast<sys::HWND>(lParam));
                if (control != nullptr) {
                    return AnswerColourRequest(*control, reinterpret_cast<sys::HDC>(wParam));
                }
            }
            break;
    }
    // The program's nonzero answer wins over the default handling here too.
    if (result != 0)
        return result;
    return sys::DefWindowProcA(window, message, wParam, lParam);
}
