// The toolkit's procedure in front of every control's own (and of a combo box's edit field): the
// keys that move the focus or press a push button, WM_ENABLE turned into a real change of the
// enabled state, and the control that last had the focus. Everything else goes on to the
// control's own procedure.
#include "toolkit/ToolkitState.h"

namespace toolkit {
namespace {

bool IsPushButton(const ControlState& control) {
    return control.record->kind == ObjectKind::Button &&
           (control.record->style & sys::BS_TYPEMASK) != sys::BS_AUTOCHECKBOX;
}

bool IsButtonOrCheckBox(const ControlState& control) {
    return control.record->kind == ObjectKind::Button;
}

bool ListIsDropped(const ControlState& control) {
    return control.record->kind == ObjectKind::ComboBox &&
           sys::SendMessageA(control.window, sys::CB_GETDROPPEDSTATE, 0, 0) != 0;
}

sys::LRESULT PassOn(const ControlState& control, sys::HWND window, sys::UINT message,
                    sys::WPARAM wParam, sys::LPARAM lParam) {
    sys::WNDPROC own =
        window == control.editField ? control.editFieldProcedure : control.originalProcedure;
    if (own == nullptr)
        return sys::DefWindowProcA(window, message, wParam, lParam);
    return sys::CallWindowProcA(own, window, message, wParam, lParam);
}

// A key the toolkit acts on instead of the control; true when it is taken.
bool HandleKey(WindowState& state, ControlState& control, sys::WPARAM key) {
    bool shift = sys::GetKeyState(int(sys::VK_SHIFT)) < 0;
    switch (key) {
        case sys::VK_TAB:
            MoveFocus(state, &control, !shift);
            return true;
        case sys::VK_LEFT:
        case sys::VK_UP:
        case sys::VK_RIGHT:
        case sys::VK_DOWN:
            if (!IsButtonOrCheckBox(control))
                return false;
            MoveFocus(state, &control, key == sys::VK_RIGHT || key == sys::VK_DOWN);
            return true;
        case sys::VK_RETURN:
            // A dropped list closes on Enter keeping its highlighted item: the combo's own.
            if (ListIsDropped(control))
                return false;
            if (IsPushButton(control)) {
                sys::SendMessageA(state.window, sys::WM_COMMAND,
                                  sys::MAKEWPARAM(sys::WORD(control.id), sys::BN_CLICKED),
                                  sys::LPARAM(control.window));
            }
            return true;  // no default button: Enter elsewhere does nothing
        case sys::VK_ESCAPE:
            return !ListIsDropped(control);  // no cancel button either
        default:
            return false;
    }
}

bool IsSwallowedCharacter(const ControlState& control, sys::WPARAM character) {
    if (character != '\t' && character != '\r' && character != '\n' && character != 0x1B) {
        return false;
    }
    return character == '\t' || !ListIsDropped(control);
}

void ChangeEnabledState(WindowState* state, ControlState& control, bool enable) {
    sys::HWND focus = sys::GetFocus();
    bool hadFocus = focus != nullptr && (focus == control.window || focus == control.editField);
    auto style = static_cast<sys::DWORD>(sys::GetWindowLongPtrA(control.window, sys::GWL_STYLE));
    style = enable ? (style & ~sys::WS_DISABLED) : (style | sys::WS_DISABLED);
    sys::SetWindowLongPtrA(control.window, sys::GWL_STYLE, sys::LONG_PTR(style));
    sys::EnableWindow(control.window, enable ? sys::TRUE : sys::FALSE);
    sys::InvalidateRect(control.window, nullptr, sys::TRUE);
    if (!enable && state != nullptr) {
        if (hadFocus)
            MoveFocus(*state, &control, true);
        if (state->focusOnActivation == control.window) {
            ControlState* next = NextInTabOrder(*state, &control, true);
            state->focusOnActivation = next != nullptr ? next->window : nullptr;
        }
    }
}

}  // namespace

sys::LRESULT ControlProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam,
                         sys::LPARAM lParam) {
    ControlState* control = FindControl(window);
    if (control == nullptr)
        return sys::DefWindowProcA(window, message, wParam, lParam);
    WindowState* state = OwnerOfControl(control);

    switch (message) {
        case sys::WM_KEYDOWN:
            if (state != nullptr && HandleKey(*state, *control, wParam))
                return 0;
            break;
        case sys::WM_CHAR:
            if (IsSwallowedCharacter(*control, wParam))
                return 0;
            break;
        case sys::WM_ENABLE:
            ChangeEnabledState(state, *control, wParam != 0);
            return 0;
        case sys::WM_SETFOCUS:
            if (state != nullptr)
                state->focusOnActivation = control->window;
            break;
        default:
            break;
    }
    return PassOn(*control, window, message, wParam, lParam);
}

}  // namespace toolkit
