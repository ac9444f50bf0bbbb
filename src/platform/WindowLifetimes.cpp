// Making and destroying windows: CreateWindowExA builds a window of its class with the class's
// widget and sends its creation messages, DestroyWindow takes the children down first and then
// the window with its own messages, and AdoptWidget gives an existing widget a window (the edit
// field of a combo box). Top-level windows get Qt frame flags and the classic frame metrics of
// their style. The handle registry is in WindowObjects.cpp.
#include "platform/internal/WindowTables.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sys {
namespace {

Qt::WindowFlags TopLevelFlags(DWORD style) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
        if (style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX)
            flags |= Qt::WindowMaximizeButtonHint;
    } else if (FrameWidth(style) == 0) {
        flags |= Qt::FramelessWindowHint;
    }
    return flags;
}

}  // namespace

// Window frame metrics of the classic fixed frame: a 3-pixel frame (4 when sizable), a 1-pixel
// border, a 19-pixel caption.
int FrameWidth(DWORD style) {
    if (style & WS_THICKFRAME)
        return 4;
    if (style & WS_DLGFRAME)
        return 3;
    if (style & WS_BORDER)
        return 1;
    return 0;
}
int CaptionHeight(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
}

// ---- Creation and destruction ----

HWND AdoptWidget(QWidget* widget, HWND parent, const char* className, WindowKind kind,
                 WNDPROC classProcedure, int id, DWORD style) {
    auto* object = new WindowObject;
    object->className = className;
    object->kind = kind;
    object->classProcedure = classProcedure;
    object->procedure = classProcedure;
    object->id = id;
    object->style = style;
    object->parent = parent;
    object->widget = widget;
    LiveWindows().Add(object);
    if (WindowObject* parentObject = Lookup(parent))
        parentObject->children.push_back(object);
    RegisterWidget(object, widget);
    WatchWidget(object, widget);
    return object;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
    EnsureApplication();
    const WindowClassRecord* found = FindClass(className);
    if (found == nullptr)
        return nullptr;
    const WindowClassRecord& windowClass = *found;
    WindowObject* parentObject = Lookup(parent);
    if ((style & WS_CHILD) && parentObject == nullptr)
        return nullptr;
    if (parent != nullptr && parentObject == nullptr)
        return nullptr;

    auto* object = new WindowObject;
    object->className = windowClass.name;
    object->kind = windowClass.kind;
    object->classProcedure = windowClass.info.lpfnWndProc;
    object->procedure = windowClass.info.lpfnWndProc;
    object->background = windowClass.info.hbrBackground;
    object->style = style & ~WS_VISIBLE;  // set again when the window is shown
    object->exStyle = exStyle;
    object->parent = (style & WS_CHILD) ? parent : nullptr;
    object->instance = instance;
    if (style & WS_CHILD)
        object->id = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
    LiveWindows().Add(object);
    HWND window = object;

    QWidget* parentWidget = (style & WS_CHILD) ? parentObject->widget.data() : nullptr;
    QWidget* widget = nullptr;
    switch (windowClass.kind) {
        case WindowKind::Button:
            object->edge = (exStyle & WS_EX_STATICEDGE) ? 1 : 0;
            widget = MakeButtonWidget(window, parentWidget);
            break;
        case WindowKind::ComboBox:
            widget = MakeComboBoxWidget(window, parentWidget);
            break;
        case WindowKind::Edit:
            widget = MakeEditWidget(window, parentWidget);
            break;
        default:
            widget = MakePlainWidget(window, parentWidget);
            break;
    }
    object->widget = widget;
    RegisterWidget(window, widget);

    if (style & WS_CHILD) {
        parentObject->children.push_back(window);
        widget->setGeometry(x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                            width == CW_USEDEFAULT ? 0 : std::max(width, 0),
                            height == CW_USEDEFAULT ? 0 : std::max(height, 0));
        if (!(style & WS_VISIBLE))
            widget->hide();
    } else {
        widget->setWindowFlags(TopLevelFlags(style));
        const int frame = FrameWidth(style);
        const int clientWidth = std::max(0, (width == CW_USEDEFAULT ? 640 : width) - 2 * frame);
        const int clientHeight = std::max(
            0, (height == CW_USEDEFAULT ? 480 : height) - 2 * frame - CaptionHeight(style));
        if (style & WS_THICKFRAME) {
            widget->resize(clientWidth, clientHeight);
        } else {
            widget->setFixedSize(clientWidth, clientHeight);
        }
        if (x != CW_USEDEFAULT && y != CW_USEDEFAULT)
            widget->move(x, y);
    }
    if (style & WS_DISABLED)
        widget->setEnabled(false);
    WatchWidget(window, widget);
    ApplyDropAcceptance(window, widget);
    if (windowClass.kind == WindowKind::ComboBox)
        AttachComboEdit(window);

    CREATESTRUCTA create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    if (SendMessageA(window, WM_NCCREATE, 0, createParam) == 0) {
        DestroyWindow(window);
        return nullptr;
    }
    if (!IsWindow(window))
        return nullptr;
    if (SendMessageA(window, WM_CREATE, 0, createParam) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if (!IsWindow(window))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return FALSE;
    if (object->destroying)
        return TRUE;
    object->destroying = true;
    const bool topLevel = IsTopLevel(*object);
    if (topLevel && object->widget)
        object->widget->hide();

    // The children go first, each with its own messages, so that a window's WM_DESTROY finds
    // its controls already gone.
    const std::vector<HWND> children = object->children;
    for (HWND child : children)
        DestroyWindow(child);

    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);

    object = Lookup(window);
    if (object == nullptr)
        return TRUE;
    if (WindowObject* parentObject = Lookup(object->parent)) {
        auto& siblings = parentObject->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    ForgetQueuedMessages(window);
    QWidget* widget = object->widget.data();
    LiveWindows().Remove(object);
    if (widget != nullptr) {
        ForgetWidget(widget);
        const bool parentGoesToo = [&] {
            WindowObject* parentObject = Lookup(object->parent);
            return parentObject != nullptr && parentObject->destroying;
        }();
        // A combo box's edit field belongs to its box; a child of a window being destroyed goes
        // with its parent's widget. Deleted later: the widget may be inside its own event.
        if (object->kind != WindowKind::ComboEdit && !parentGoesToo) {
            widget->hide();
            widget->deleteLater();
        }
    }
    delete object;
    return TRUE;
}

}  // namespace sys
