// Making a window's controls from the records that hang from its record: class by kind, label,
// style, place, size and id; then check state, font, a combo box's height from its font, and the
// toolkit's own procedure in front of the control's. Their release at the window's end too.
#include <algorithm>

#include "toolkit/ToolkitState.h"

namespace toolkit {
namespace {

const char* ClassOfKind(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Edit:
            return "EDIT";
        case ObjectKind::Button:
            return "BUTTON";
        case ObjectKind::ComboBox:
            return "COMBOBOX";
        default:
            return nullptr;
    }
}

// The selection field shows one line of the font with the field's frame and margins round it:
// taller than a capital letter plus two, so that descenders and the frame leave the text whole.
// The box's window is as high as its selection field; its dropped list shows every item of a list
// of `listRows` items without a scroll bar (the system's combo box sizes its list to its items).
constexpr int kComboFieldExtra = 10;

void SizeComboBox(const ObjectRecord& record, sys::HWND combo, int fontPixels) {
    int field = fontPixels + kComboFieldExtra;
    sys::MoveWindow(combo, record.left, record.top, record.width, field, sys::FALSE);
}

void Subclass(ControlState& control) {
    control.originalProcedure = reinterpret_cast<sys::WNDPROC>(sys::SetWindowLongPtrA(
        control.window, sys::GWLP_WNDPROC, reinterpret_cast<sys::LONG_PTR>(&ControlProc)));
    if (control.editField != nullptr) {
        control.editFieldProcedure = reinterpret_cast<sys::WNDPROC>(sys::SetWindowLongPtrA(
            control.editField, sys::GWLP_WNDPROC, reinterpret_cast<sys::LONG_PTR>(&ControlProc)));
    }
}

bool CreateOneControl(WindowState& state, const ObjectRecord& record, ControlState& control) {
    const char* className = ClassOfKind(record.kind);
    if (className == nullptr)
        return false;
    // Buttons and check boxes carry their label from the start; an edit box gets its text just
    // after creation; a combo box has none.
    const char* label = record.kind == ObjectKind::Button ? record.text : nullptr;
    sys::DWORD style = record.style | sys::WS_CHILD;
    if (record.visible)
        style |= sys::WS_VISIBLE;
    if (!record.enabled)
        style |= sys::WS_DISABLED;

    control.record = &record;
    control.id = kFirstControlId + record.tabIndex;
    control.window =
        sys::CreateWindowExA(record.exStyle, className, label, style, record.left, record.top,
                             record.width, record.height, state.window,
                             reinterpret_cast<sys::HMENU>(static_cast<std::uintptr_t>(control.id)),
                             Globals().instance, nullptr);
    if (control.window == nullptr)
        return false;

    if (record.kind == ObjectKind::Edit) {
        sys::SetWindowTextA(control.window, record.text != nullptr ? record.text : "");
    }
    if (record.kind == ObjectKind::Button &&
        (record.style & sys::BS_TYPEMASK) == sys::BS_AUTOCHECKBOX) {
        sys::SendMessageA(control.window, sys::BM_SETCHECK, record.checkState, 0);
    }
    control.font = MakeRecordFont(record);
    sys::SendMessageA(control.window, sys::WM_SETFONT, sys::WPARAM(control.font), sys::FALSE);
    if (record.kind == ObjectKind::ComboBox) {
        sys::HDC screen = sys::GetDC(nullptr);
        int pixelsPerInch = sys::GetDeviceCaps(screen, sys::LOGPIXELSY);
        sys::ReleaseDC(nullptr, screen);
        SizeComboBox(record, control.window, FontPixelHeight(record.fontSize, pixelsPerInch));
        control.editField = sys::GetComboEditField(control.window);
    }
    Subclass(control);
    Globals().controls[control.window] = &control;
    if (control.editField != nullptr)
        Globals().controls[control.editField] = &control;
    return true;
}

}  // namespace

bool CreateControls(WindowState& state) {
    std::size_t count = 0;
    for (const ObjectRecord* r = state.record.firstControl; r != nullptr; r = r->nextControl) {
        ++count;
    }
    // The map and the tab order point into this vector: it never grows after this.
    state.controls.reserve(count);
    for (const ObjectRecord* r = state.record.firstControl; r != nullptr; r = r->nextControl) {
        state.controls.emplace_back();
        if (!CreateOneControl(state, *r, state.controls.back()))
            return false;
    }
    for (ControlState& control : state.controls)
        state.tabOrder.push_back(&control);
    std::stable_sort(state.tabOrder.begin(), state.tabOrder.end(),
                     [](const ControlState* a, const ControlState* b) {
                         return a->record->tabIndex < b->record->tabIndex;
                     });
    return true;
}

void ReleaseControls(WindowState& state) {
    ToolkitGlobals& globals = Globals();
    for (ControlState& control : state.controls) {
        // Destroyed while still mapped, so that its last messages still reach its own procedure.
        if (control.window != nullptr && sys::IsWindow(control.window)) {
            sys::DestroyWindow(control.window);
        }
        if (control.window != nullptr)
            globals.controls.erase(control.window);
        if (control.editField != nullptr)
            globals.controls.erase(control.editField);
        if (control.font != nullptr)
            sys::DeleteObject(control.font);
        if (control.backgroundBrush != nullptr)
            sys::DeleteObject(control.backgroundBrush);
        control = ControlState{};
    }
    state.tabOrder.clear();
    if (state.backgroundBrush != nullptr) {
        sys::DeleteObject(state.backgroundBrush);
        state.backgroundBrush = nullptr;
    }
}

}  // namespace toolkit
