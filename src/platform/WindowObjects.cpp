// The registry of window objects behind the handles, which makes a stale or made-up handle
// harmless: looking a handle up, the window of a widget and back, a window's parent, top level
// and dialog items, and the window longs (procedure, id, styles, user data) that subclassing and
// the program's own data go through. Making and destroying windows is in WindowLifetimes.cpp.
#include "platform/internal/WindowTables.h"

#include <QHash>

namespace sys {
namespace {

// Every WindowObject between its Add in AdoptWidget or CreateWindowExA and its Remove in
// DestroyWindow. Lookup goes through Find here, so each handle API answers null, 0 or FALSE for a
// handle that is not live.
LiveHandles<WindowObject> liveWindows;
// Entries leave either through ForgetWidget while their window is destroyed or through the
// destroyed connection when Qt deletes the widget.
QHash<QWidget*, HWND> windowOfWidget;

}  // namespace

LiveHandles<WindowObject>& LiveWindows() {
    return liveWindows;
}

void RegisterWidget(HWND window, QWidget* widget) {
    windowOfWidget.insert(widget, window);
    // The lambda captures only the pointer value, which serves as the key and is never
    // dereferenced after the widget is gone.
    QObject::connect(widget, &QObject::destroyed, [widget] { windowOfWidget.remove(widget); });
}

void ForgetWidget(QWidget* widget) {
    windowOfWidget.remove(widget);
}

// ---- Handles ----

WindowObject* Lookup(HWND window) {
    return liveWindows.Find(window);
}

bool Owns(HWND window, const QWidget* widget) {
    WindowObject* object = Lookup(window);
    // False once DestroyWindow has set destroying, so events from a widget being taken down are no
    // longer treated as its window's.
    return object != nullptr && !object->destroying && object->widget == widget;
}

bool IsTopLevel(const WindowObject& window) {
    // CreateWindowExA stores a parent only for WS_CHILD windows, so both tests normally agree.
    return (window.style & WS_CHILD) == 0 || window.parent == nullptr;
}

HWND TopLevelOf(HWND window) {
    WindowObject* object = Lookup(window);
    // Climbs parent by parent; a parent that is no longer live makes the answer null.
    while (object != nullptr && !IsTopLevel(*object)) {
        window = object->parent;
        object = Lookup(window);
    }
    return object != nullptr ? window : nullptr;
}

QWidget* WidgetOf(HWND window) {
    WindowObject* object = Lookup(window);
    return object != nullptr ? object->widget.data() : nullptr;
}

HWND WindowOf(QWidget* widget) {
    // Walks up the Qt parents, so an inner widget of a control (a scroll area's viewport, for
    // example) answers the control's window. An entry whose window is no longer live is passed
    // over and the search goes on upward.
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        auto found = windowOfWidget.constFind(w);
        if (found != windowOfWidget.constEnd() && Lookup(found.value()) != nullptr) {
            return found.value();
        }
    }
    return nullptr;
}

BOOL IsWindow(HWND window) {
    return Lookup(window) != nullptr ? TRUE : FALSE;
}

void NotifyParent(HWND window, WORD code) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || object->parent == nullptr)
        return;
    // The id is cut to its low 16 bits and the code goes in the high word: id 1001 (0x3E9) with
    // code 5 gives wParam 0x000503E9.
    SendMessageA(object->parent, WM_COMMAND, MAKEWPARAM(WORD(object->id), code),
                 reinterpret_cast<LPARAM>(window));
}

// ---- Window longs ----

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(object->procedure);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(object->instance);
        case GWLP_ID:
            return object->id;
        case GWL_STYLE:
            // WS_VISIBLE is never stored in the style (creation and GWL_STYLE strip it), so it is
            // added here from whether the widget is hidden and follows ShowWindow. The LONG cast
            // keeps the 32-bit pattern, so a style with its top bit set comes back negative.
            return static_cast<LONG>(
                object->style | (object->widget && !object->widget->isHidden() ? WS_VISIBLE : 0));
        case GWL_EXSTYLE:
            return static_cast<LONG>(object->exStyle);
        case GWLP_USERDATA:
            return object->userData;
        default:
            return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return 0;
    // Read through the getter, so the value returned for GWL_STYLE carries WS_VISIBLE as it stood.
    const LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index) {
        case GWLP_WNDPROC:
            // A null procedure is ignored, so the window keeps a procedure to call; the old one is
            // still returned.
            if (value != 0)
                object->procedure = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_HINSTANCE:
            object->instance = reinterpret_cast<HINSTANCE>(value);
            break;
        case GWLP_ID:
            object->id = static_cast<int>(value);
            break;
        case GWL_STYLE: {
            // Setting the style can neither show nor hide the window. Only a change of WS_DISABLED
            // reaches the widget; the other bits are just stored.
            const DWORD style = static_cast<DWORD>(value) & ~WS_VISIBLE;
            const bool wasDisabled = (object->style & WS_DISABLED) != 0;
            object->style = style;
            const bool disabled = (style & WS_DISABLED) != 0;
            if (disabled != wasDisabled && object->widget)
                object->widget->setEnabled(!disabled);
            break;
        }
        case GWL_EXSTYLE:
            object->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_USERDATA:
            object->userData = value;
            break;
        default:
            // An unknown index changes nothing and returns 0, like the getter.
            return 0;
    }
    return old;
}

// ---- Parents and dialog items ----

HWND GetDlgItem(HWND parent, int id) {
    WindowObject* object = Lookup(parent);
    if (object == nullptr)
        return nullptr;
    // Children are in creation order and ids are not checked for uniqueness, so with duplicates
    // the earliest child wins.
    for (HWND child : object->children) {
        if (child->id == id)
            return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    WindowObject* object = Lookup(window);
    return object != nullptr ? object->id : 0;
}

HWND GetParent(HWND window) {
    WindowObject* object = Lookup(window);
    return object != nullptr ? object->parent : nullptr;
}

LRESULT SendDlgItemMessageA(HWND parent, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(parent, id);
    // A missing item and a message that answers 0 both give 0.
    return item != nullptr ? SendMessageA(item, message, wParam, lParam) : 0;
}

}  // namespace sys
