// Painting an owner-drawn push button from its record: the face in its background colour, the
// label centred on one line, a raised two-line edge (or a grey frame while pressed), and with the
// focus a black outline round it and a dotted rectangle inside. The platform's static edge
// round the painted area is the platform's.
#include "toolkit/ToolkitState.h"

namespace toolkit {
namespace {

constexpr sys::COLORREF kWhite = sys::RGB(255, 255, 255);
constexpr sys::COLORREF kBlack = sys::RGB(0, 0, 0);
constexpr sys::COLORREF kLightGrey = sys::RGB(224, 224, 224);
constexpr sys::COLORREF kDarkGrey = sys::RGB(128, 128, 128);
constexpr int kFocusInset = 4;

// One frame line of a rectangle: top and left in one colour, bottom and right in another.
void DrawFrameLine(sys::HDC context, const sys::RECT& r, sys::COLORREF topLeft,
                   sys::COLORREF bottomRight) {
    sys::HPEN light = sys::CreatePen(sys::PS_SOLID, 1, topLeft);
    sys::HPEN dark = sys::CreatePen(sys::PS_SOLID, 1, bottomRight);
    sys::HGDIOBJ previous = sys::SelectObject(context, light);
    sys::MoveToEx(context, r.left, r.bottom - 2, nullptr);
    sys::LineTo(context, r.left, r.top);
    sys::LineTo(context, r.right - 1, r.top);
    sys::SelectObject(context, dark);
    sys::MoveToEx(context, r.left, r.bottom - 1, nullptr);
    sys::LineTo(context, r.right - 1, r.bottom - 1);
    sys::LineTo(context, r.right - 1, r.top - 1);
    sys::SelectObject(context, previous);
    sys::DeleteObject(light);
    sys::DeleteObject(dark);
}

void FrameInColour(sys::HDC context, const sys::RECT& r, sys::COLORREF colour) {
    sys::HBRUSH brush = sys::CreateSolidBrush(colour);
    sys::FrameRect(context, &r, brush);
    sys::DeleteObject(brush);
}

}  // namespace

void PaintPushButton(const ControlState& control, const sys::DRAWITEMSTRUCT& item) {
    const ObjectRecord& record = *control.record;
    sys::HDC context = item.hDC;
    bool pressed = (item.itemState & sys::ODS_SELECTED) != 0;
    bool focused = (item.itemState & sys::ODS_FOCUS) != 0 && record.focusRectangle;
    bool disabled = (item.itemState & sys::ODS_DISABLED) != 0;
    sys::RECT whole = item.rcItem;

    sys::HBRUSH face = sys::CreateSolidBrush(sys::GetSysColor(record.backgroundColor));
    sys::FillRect(context, &whole, face);
    sys::DeleteObject(face);

    sys::RECT edge = whole;
    if (focused) {
        FrameInColour(context, whole, kBlack);
        sys::InflateRect(&edge, -1, -1);
    }
    if (pressed) {
        FrameInColour(context, edge, kDarkGrey);
    } else if (record.raisedEdge) {
        DrawFrameLine(context, edge, kWhite, kBlack);
        sys::RECT inner = edge;
        sys::InflateRect(&inner, -1, -1);
        DrawFrameLine(context, inner, kLightGrey, kDarkGrey);
    }

    char label[256] = {};
    sys::GetWindowTextA(item.hwndItem, label, sizeof label);
    sys::RECT textArea = whole;
    if (pressed)
        sys::OffsetRect(&textArea, 1, 1);
    sys::SetBkMode(context, sys::TRANSPARENT);
    if (control.font != nullptr)
        sys::SelectObject(context, control.font);
    sys::SetTextColor(context, sys::GetSysColor(disabled ? sys::COLOR_GRAYTEXT : record.textColor));
    sys::DrawTextA(context, label, -1, &textArea,
                   sys::DT_CENTER | sys::DT_VCENTER | sys::DT_SINGLELINE);

    if (focused) {
        sys::RECT dotted = whole;
        sys::InflateRect(&dotted, -kFocusInset, -kFocusInset);
        sys::DrawFocusRect(context, &dotted);
    }
}

}  // namespace toolkit
