// Moving the keyboard focus by tab index: the main window is no dialog, so the toolkit walks its
// controls itself, wrapping at both ends and passing over those that cannot take the focus.
#include "toolkit/ToolkitState.h"

namespace toolkit {

bool CanTakeFocus(const ControlState& control) {
    if (control.window == nullptr || !control.record->tabStop)
        return false;
    // The control's own visibility: while its window is still hidden the control counts as
    // visible when its style says so.
    auto style = static_cast<sys::DWORD>(sys::GetWindowLongPtrA(control.window, sys::GWL_STYLE));
    return (style & sys::WS_VISIBLE) != 0 && sys::IsWindowEnabled(control.window);
}

ControlState* NextInTabOrder(WindowState& state, const ControlState* from, bool forward) {
    const auto& order = state.tabOrder;
    int count = static_cast<int>(order.size());
    if (count == 0)
        return nullptr;
    int start = -1;
    for (int i = 0; i < count; ++i) {
        if (order[i] == from)
            start = i;
    }
    if (start < 0)
        start = forward ? count - 1 : 0;  // from the window itself: first or last
    for (int step = 1; step <= count; ++step) {
        int index = ((start + (forward ? step : -step)) % count + count) % count;
        if (CanTakeFocus(*order[index]))
            return order[index];
    }
    return nullptr;
}

ControlState* FirstFocusable(WindowState& state) {
    for (ControlState* control : state.tabOrder) {
        if (CanTakeFocus(*control))
            return control;
    }
    return nullptr;
}

void MoveFocus(WindowState& state, const ControlState* from, bool forward) {
    ControlState* next = NextInTabOrder(state, from, forward);
    if (next != nullptr && next != from) {
        sys::SetFocus(next->window);
        state.focusOnActivation = next->window;
    }
}

}  // namespace toolkit
