// Where windows are and whether they show: showing and hiding, enabling, sizes and places (a
// top-level window's outer size against its client area, with the classic frame), repainting,
// and the keyboard focus and the active window.
#include "platform/internal/WindowObject.h"

#include <QAbstractScrollArea>
#include <QApplication>

namespace sys {
namespace {

// The control that stands for a window in focus questions: a combo box's edit field is its box.
HWND FocusOwner(HWND window) {
    // Serves both GetFocus, which answers the box while its field has the focus, and SetFocus,
    // which focuses the box's widget when asked for the field.
    WindowObject* object = Lookup(window);
    if (object != nullptr && object->kind == WindowKind::ComboEdit)
        return object->parent;
    return window;
}

void SetOuterSize(WindowObject& object, int width, int height) {
    QWidget* widget = object.widget.data();
    if (widget == nullptr)
        return;
    // The same arithmetic as creation: WS_CAPTION without WS_THICKFRAME at 400x300 gives frame 3
    // and a client area of 394x275 (400 - 6, 300 - 6 - 19). Without WS_THICKFRAME the size is
    // fixed, so the person cannot resize the window.
    const int frame = FrameWidth(object.style);
    const int clientWidth = std::max(0, width - 2 * frame);
    const int clientHeight = std::max(0, height - 2 * frame - CaptionHeight(object.style));
    if (object.style & WS_THICKFRAME) {
        widget->resize(clientWidth, clientHeight);
    } else {
        widget->setFixedSize(clientWidth, clientHeight);
    }
}

}  // namespace

BOOL ShowWindow(HWND window, int command) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || !object->widget)
        return FALSE;
    QWidget* widget = object->widget.data();
    // isHidden, not isVisible: a child shown inside a hidden parent counts as visible here, so the
    // result tells whether the window itself was shown before the call.
    const BOOL wasVisible = widget->isHidden() ? FALSE : TRUE;
    switch (command) {
        case SW_HIDE:
            widget->hide();
            break;
        case SW_SHOWMINIMIZED:
            // Minimizing applies only to top-level windows; a child is simply shown.
            if (IsTopLevel(*object)) {
                widget->showMinimized();
            } else {
                widget->show();
            }
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            if (IsTopLevel(*object)) {
                widget->showNormal();
                widget->activateWindow();
            } else {
                widget->show();
            }
            break;
        // Any other command, SW_SHOW included, shows the window, and a top-level window is also
        // activated.
        default:
            widget->show();
            if (IsTopLevel(*object))
                widget->activateWindow();
            break;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    QWidget* widget = WidgetOf(window);
    // Unlike WS_VISIBLE in GWL_STYLE, isVisible also needs every ancestor shown: a shown child of
    // a hidden top-level window has WS_VISIBLE in its style, yet this answers FALSE.
    return widget != nullptr && widget->isVisible() ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr)
        return FALSE;
    // repaint paints at once; a scroll area draws in its viewport, so that is repainted as well. A
    // window that does not show returns TRUE without painting.
    if (widget->isVisible()) {
        widget->repaint();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->repaint();
    }
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr)
        return FALSE;
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    if (rect != nullptr) {
        // right and bottom are exclusive: {10, 20, 110, 70} becomes a 100 x 50 region at (10, 20).
        // A scroll area's viewport is updated whole, not just the region, and the erase flag is
        // ignored.
        const QRect region(rect->left, rect->top, rect->right - rect->left,
                           rect->bottom - rect->top);
        widget->update(region);
        if (area)
            area->viewport()->update();
    } else {
        widget->update();
        if (area)
            area->viewport()->update();
    }
    return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return FALSE;
    // The result reports the old state: nonzero when the window was disabled before the call. The
    // style bit and the widget are kept in step.
    const BOOL wasDisabled = (object->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable) {
        object->style &= ~WS_DISABLED;
    } else {
        object->style |= WS_DISABLED;
    }
    if (object->widget)
        object->widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    WindowObject* object = Lookup(window);
    // Reads only the window's own style bit, so a control whose parent is disabled still answers
    // TRUE.
    return object != nullptr && !(object->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || !object->widget)
        return FALSE;
    // For a top-level window the size is the outer one and goes through SetOuterSize. A child's
    // rectangle is set directly in its parent's client coordinates, with negative sizes clamped to
    // 0. The repaint flag is ignored.
    if (IsTopLevel(*object)) {
        SetOuterSize(*object, width, height);
        object->widget->move(x, y);
    } else {
        object->widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    }
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || rect == nullptr || !object->widget)
        return FALSE;
    QSize size = object->widget->size();
    // For a scroll area (the EDIT viewer) the client area is the viewport, so its scroll bars are
    // left out. edge comes off each side: a button with WS_EX_STATICEDGE at 80x24 reports 78x22.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(object->widget.data())) {
        size = area->viewport()->size();
    }
    rect->left = 0;
    rect->top = 0;
    rect->right = std::max(0, size.width() - 2 * object->edge);
    rect->bottom = std::max(0, size.height() - 2 * object->edge);
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || rect == nullptr || !object->widget)
        return FALSE;
    QWidget* widget = object->widget.data();
    // Screen coordinates of the client area; for a top-level window the frame and caption are
    // added back. A 394x275 client area at (100, 100) with WS_CAPTION gives (97, 78)-(497, 378),
    // which is 400x300 outside.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    rect->left = origin.x();
    rect->top = origin.y();
    rect->right = origin.x() + widget->width();
    rect->bottom = origin.y() + widget->height();
    if (IsTopLevel(*object)) {
        const int frame = FrameWidth(object->style);
        rect->left -= frame;
        rect->top -= frame + CaptionHeight(object->style);
        rect->right += frame;
        rect->bottom += frame;
    }
    return TRUE;
}

HWND GetFocus() {
    QWidget* focus = QApplication::focusWidget();
    // The focused widget may be an inner part of a control: WindowOf climbs to its window and
    // FocusOwner maps a combo's field to the box. The answer is null when the widget belongs to no
    // live window.
    return focus != nullptr ? FocusOwner(WindowOf(focus)) : nullptr;
}

HWND SetFocus(HWND window) {
    HWND previous = GetFocus();
    // SetFocus(nullptr) clears the focus and reports who had it.
    if (window == nullptr) {
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        return previous;
    }
    WindowObject* object = Lookup(FocusOwner(window));
    // An unknown handle, or one without a widget, leaves the focus where it is and returns null.
    if (object == nullptr || !object->widget)
        return nullptr;
    QWidget* widget = object->widget.data();
    QWidget* topLevel = widget->window();
    // A shown but inactive top-level window is activated first, so the focus moves within the
    // active window; a hidden one is left alone.
    if (topLevel->isVisible() && !topLevel->isActiveWindow())
        topLevel->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetActiveWindow() {
    QWidget* active = QApplication::activeWindow();
    // Null when the active Qt window belongs to no live window.
    return active != nullptr ? WindowOf(active) : nullptr;
}

}  // namespace sys
