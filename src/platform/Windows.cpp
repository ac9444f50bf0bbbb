// Window objects behind the handles: the registry that makes stale handles harmless, window
// classes (the registered ones and the built-in BUTTON, COMBOBOX and EDIT), creation and
// destruction with their messages, window longs and subclassing, window texts, and the default
// procedure. Geometry, showing and focus are in WindowPlacement.cpp; the controls in their own
// files.
#include "platform/internal/LiveHandles.h"
#include "platform/internal/WindowObject.h"
#include "textview/VisibleRow.h"

#include <QApplication>
#include <QHash>
#include <QIcon>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace sys {
namespace {

// Every window object made by CreateWindowExA or AdoptWidget is added here, and DestroyWindow
// removes it just before deleting it. Lookup consults only this set, so a handle of a destroyed
// window gives null instead of being followed.
LiveHandles<WindowObject> liveWindows;
// Maps a widget to its window, so WindowOf can climb from any Qt widget to the nearest one that
// has a window. Entries go when the widget is destroyed (RegisterWidget's connection) and in
// DestroyWindow.
QHash<QWidget*, HWND> windowOfWidget;

// Class names compare without regard to case: "Edit", "edit" and "EDIT" all give the key "EDIT".
// Each byte is cast to unsigned char before toupper, because a negative char is outside its
// domain.
std::string ClassKey(const char* name) {
    std::string key(name);
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// One map holds both the built-in and the registered classes, keyed by ClassKey. The lambda runs
// once, on the first call, so the three built-ins are present before any registration or creation
// looks a name up; RegisterClassA therefore refuses their names as duplicates.
std::map<std::string, WindowClassRecord>& Classes() {
    static std::map<std::string, WindowClassRecord> classes = [] {
        std::map<std::string, WindowClassRecord> builtIn;
        auto add = [&](const char* name, WNDPROC procedure, WindowKind kind) {
            WindowClassRecord record;
            record.name = name;
            record.info.lpfnWndProc = procedure;
            // As with registered classes, the record keeps no name pointer; the name lives in
            // record.name, and GetClassInfoA hands back the caller's own string.
            record.info.lpszClassName = nullptr;
            record.kind = kind;
            builtIn[name] = record;
        };
        // The literal names are already upper case, so they serve directly as keys that ClassKey
        // lookups will match.
        add("BUTTON", ButtonProc, WindowKind::Button);
        add("COMBOBOX", ComboBoxProc, WindowKind::ComboBox);
        add("EDIT", EditProc, WindowKind::Edit);
        return builtIn;
    }();
    return classes;
}

// The destroyed connection keeps a deleted widget's address out of the map, so a later widget at
// the same address is not mistaken for it.
void RegisterWidget(HWND window, QWidget* widget) {
    windowOfWidget.insert(widget, window);
    QObject::connect(widget, &QObject::destroyed, [widget] { windowOfWidget.remove(widget); });
}

// CustomizeWindowHint makes Qt show only the decorations set here. The system menu, close,
// minimise and maximise buttons count only with a full caption (both WS_CAPTION bits). A style
// without a caption but with WS_BORDER has frame width 1 and so keeps an untitled frame; only a
// style with no frame bits at all becomes frameless.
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
    // The checks are ordered, so WS_THICKFRAME wins over WS_DLGFRAME, which wins over WS_BORDER.
    // WS_CAPTION includes WS_DLGFRAME, so a captioned window without a thick frame gets 3.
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

// ---- The registry ----

WindowObject* Lookup(HWND window) {
    return liveWindows.Find(window);
}

// The destroying check matters because the window is still in the registry while DestroyWindow
// sends its messages.
bool Owns(HWND window, const QWidget* widget) {
    WindowObject* object = Lookup(window);
    return object != nullptr && !object->destroying && object->widget == widget;
}

// CreateWindowExA stores a parent only for WS_CHILD windows, so in practice a window is top-level
// when it is not a child or when it was adopted without a parent.
bool IsTopLevel(const WindowObject& window) {
    return (window.style & WS_CHILD) == 0 || window.parent == nullptr;
}

// Walks up the parent links until it reaches a top-level window. If the start handle, or any
// parent on the way, is not live, the result is null rather than a partial answer.
HWND TopLevelOf(HWND window) {
    WindowObject* object = Lookup(window);
    while (object != nullptr && !IsTopLevel(*object)) {
        window = object->parent;
        object = Lookup(window);
    }
    return object != nullptr ? window : nullptr;
}

// The QPointer reads as null once the widget has been deleted, so a live window whose widget is
// already gone yields null here.
QWidget* WidgetOf(HWND window) {
    WindowObject* object = Lookup(window);
    return object != nullptr ? object->widget.data() : nullptr;
}

// A widget that has no window of its own resolves to the nearest ancestor that has one. The Lookup
// check skips widgets whose window has already been destroyed but which have not yet been deleted.
HWND WindowOf(QWidget* widget) {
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

// WM_COMMAND carries the id in the low word and `code` in the high word of wParam, and the
// control's handle in lParam. The id is truncated to 16 bits. A window without a parent notifies
// nothing.
void NotifyParent(HWND window, WORD code) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || object->parent == nullptr)
        return;
    SendMessageA(object->parent, WM_COMMAND, MAKEWPARAM(WORD(object->id), code),
                 reinterpret_cast<LPARAM>(window));
}

// ---- Texts ----

QString TextFromBytes(const char* bytes, std::size_t length) {
    // An early return for null or empty input, so textOfBytes never sees a null pointer.
    if (bytes == nullptr || length == 0)
        return QString();
    // The same rule as the text view's, character by character: valid UTF-8 as its characters,
    // any other byte as its Latin-1 character.
    return textOfBytes(std::string_view(bytes, length));
}

QString TextFromBytes(const std::string& bytes) {
    return TextFromBytes(bytes.data(), bytes.size());
}

std::string BytesFromText(const QString& text) {
    // The result is always UTF-8. A byte that was read as Latin-1 does not come back as itself:
    // 0xE9 reads as é and returns as the two bytes C3 A9.
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int CopyTextOut(const std::string_view& text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0)
        return 0;
    // One byte is kept back for the terminator. For "Hello" with size 4, count is 3, the buffer
    // holds "Hel" and a terminator, and 3 is returned. With size 1, only the terminator is
    // written.
    const std::size_t count = std::min(text.size(), size - 1);
    if (count > 0)  // an empty view may have no data at all
        std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// ---- Classes ----

BOOL RegisterClassA(const WNDCLASSA* windowClass) {
    // A class needs both a name and a procedure; without a procedure its windows could not receive
    // messages.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr) {
        return FALSE;
    }
    const std::string key = ClassKey(windowClass->lpszClassName);
    auto& classes = Classes();
    // Duplicates are detected regardless of case, and this includes the built-in names.
    if (classes.count(key) != 0)
        return FALSE;  // already registered
    WindowClassRecord record;
    record.name = windowClass->lpszClassName;
    record.info = *windowClass;
    // lpszMenuName is a pointer to the caller's data as well, so it is dropped too.
    record.info.lpszClassName = nullptr;  // the caller's string need not outlive the call
    record.info.lpszMenuName = nullptr;
    // Registered classes are always Plain, so CreateWindowExA gives their windows
    // MakePlainWidget's widget.
    record.kind = WindowKind::Plain;
    classes[key] = record;
    return TRUE;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    // Integer class atoms passed as pointers are refused rather than dereferenced.
    if (className == nullptr || IS_INTRESOURCE(className))
        return FALSE;
    const std::string key = ClassKey(className);
    auto& classes = Classes();
    auto found = classes.find(key);
    // Only Plain classes can be unregistered, so the built-ins always stay.
    if (found == classes.end() || found->second.kind != WindowKind::Plain)
        return FALSE;
    // Scans every live window; a class that is still in use by any window is kept.
    for (WindowObject* window : liveWindows) {
        if (ClassKey(window->className.c_str()) == key)
            return FALSE;  // still in use
    }
    classes.erase(found);
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, const char* className, WNDCLASSA* windowClass) {
    if (className == nullptr || IS_INTRESOURCE(className) || windowClass == nullptr)
        return FALSE;
    auto& classes = Classes();
    auto found = classes.find(ClassKey(className));
    if (found == classes.end())
        return FALSE;
    *windowClass = found->second.info;
    // The stored record has a null name, so the caller's own pointer is handed back.
    windowClass->lpszClassName = className;
    return TRUE;
}

int GetClassNameA(HWND window, char* buffer, int bufferSize) {
    WindowObject* object = Lookup(window);
    if (object == nullptr || bufferSize <= 0)
        return 0;
    // Gives the spelling stored at creation, which is the registered name (windowClass.name), not
    // the case the creator passed. A null buffer is handled by CopyTextOut.
    return CopyTextOut(object->className, buffer, static_cast<std::size_t>(bufferSize));
}

// ---- Creation and destruction ----

HWND AdoptWidget(QWidget* widget, HWND parent, const char* className, WindowKind kind,
                 WNDPROC classProcedure, int id, DWORD style) {
    // The procedure starts out as the class's own until it is subclassed. Because the object joins
    // its parent's children, GetDlgItem finds it by id and DestroyWindow takes it down with the
    // parent. No geometry is set and no creation message is sent.
    auto* object = new WindowObject;
    object->className = className;
    object->kind = kind;
    object->classProcedure = classProcedure;
    object->procedure = classProcedure;
    object->id = id;
    object->style = style;
    object->parent = parent;
    object->widget = widget;
    liveWindows.Add(object);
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
    if (className == nullptr || IS_INTRESOURCE(className))
        return nullptr;
    auto& classes = Classes();
    auto found = classes.find(ClassKey(className));
    if (found == classes.end())
        return nullptr;
    const WindowClassRecord& windowClass = found->second;
    WindowObject* parentObject = Lookup(parent);
    // A child needs a live parent. A parent handle given to a non-child must be live too, even
    // though it is not stored.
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
    // GWL_STYLE reports WS_VISIBLE from the widget's hidden state, so the stored bits never claim
    // it.
    object->style = style & ~WS_VISIBLE;  // set again when the window is shown
    object->exStyle = exStyle;
    // Only children keep a parent, so a non-child with a parent is treated as top-level
    // everywhere, and its parent's DestroyWindow does not reach it.
    object->parent = (style & WS_CHILD) ? parent : nullptr;
    object->instance = instance;
    if (style & WS_CHILD)
        object->id = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
    // The object is registered before its widget is made, so the Make*Widget calls and anything
    // they trigger can already look the handle up.
    liveWindows.Add(object);
    HWND window = object;

    // parentObject is non-null here, because the WS_CHILD case returned earlier when it was
    // missing.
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
        // For children, CW_USEDEFAULT becomes 0 and a negative size is clamped: a width of -5
        // gives 0.
        widget->setGeometry(x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                            width == CW_USEDEFAULT ? 0 : std::max(width, 0),
                            height == CW_USEDEFAULT ? 0 : std::max(height, 0));
        if (!(style & WS_VISIBLE))
            widget->hide();
    } else {
        widget->setWindowFlags(TopLevelFlags(style));
        const int frame = FrameWidth(style);
        // The widget holds only the client area. Default 640×480 with WS_CAPTION|WS_SYSMENU gives
        // frame 3, so the client is 640 − 6 = 634 wide and 480 − 6 − 19 = 455 high.
        const int clientWidth = std::max(0, (width == CW_USEDEFAULT ? 640 : width) - 2 * frame);
        const int clientHeight = std::max(
            0, (height == CW_USEDEFAULT ? 480 : height) - 2 * frame - CaptionHeight(style));
        // Only a thick frame leaves the window resizable; otherwise the size is fixed.
        if (style & WS_THICKFRAME) {
            widget->resize(clientWidth, clientHeight);
        } else {
            widget->setFixedSize(clientWidth, clientHeight);
        }
        // The window is moved only when both coordinates are given; otherwise Qt places it.
        if (x != CW_USEDEFAULT && y != CW_USEDEFAULT)
            widget->move(x, y);
    }
    if (style & WS_DISABLED)
        widget->setEnabled(false);
    // Input watching, drop acceptance and the combo box's edit field are set up before the
    // creation messages, so procedures can already rely on them.
    WatchWidget(window, widget);
    ApplyDropAcceptance(window, widget);
    if (windowClass.kind == WindowKind::ComboBox)
        AttachComboEdit(window);

    // The structure carries the caller's arguments as given, including CW_USEDEFAULT and unclamped
    // sizes, and the class name as the caller spelled it.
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
    // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts creation. After each message a
    // procedure may already have destroyed the window itself; the IsWindow checks then return null
    // without destroying it a second time.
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
    // The window is shown only after creation succeeds, so a window whose creation failed never
    // appears.
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return FALSE;
    // A repeated call made while the window is being destroyed, for example from its own
    // WM_DESTROY, returns at once without sending the messages again.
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

    // Looked up again after the messages; if the handle is no longer live, nothing more is done.
    object = Lookup(window);
    if (object == nullptr)
        return TRUE;
    // Unlinking from the parent keeps GetDlgItem from returning a freed handle.
    if (WindowObject* parentObject = Lookup(object->parent)) {
        auto& siblings = parentObject->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    ForgetQueuedMessages(window);
    QWidget* widget = object->widget.data();
    // From here on, Lookup and Owns refuse the handle, so the widget's remaining events reach no
    // window.
    liveWindows.Remove(object);
    if (widget != nullptr) {
        windowOfWidget.remove(widget);
        // object->parent can still be read, because the object is deleted only at the end.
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
            // isHidden is true only for a widget hidden itself, so a child that was not hidden
            // reports WS_VISIBLE even while its top-level window is hidden.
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
    // The old value is read before the change, so it is what the call returns; for GWL_STYLE it
    // includes the WS_VISIBLE derived from the widget.
    const LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index) {
        case GWLP_WNDPROC:
            // A null procedure is ignored, so messages always have a procedure to go to. The
            // previous procedure is returned so that a subclass can pass messages on to it.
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
            // Setting the style never shows or hides the window, and of all the style bits only a
            // change in WS_DISABLED reaches the widget; frame and caption bits do not change the
            // Qt flags.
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
            return 0;
    }
    return old;
}

// ---- Texts of windows ----

BOOL SetWindowTextA(HWND window, const char* text) {
    if (Lookup(window) == nullptr)
        return FALSE;
    // The text goes through the current procedure, so a subclass or the class procedure decides
    // how the text is stored.
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, char* buffer, int bufferSize) {
    if (Lookup(window) == nullptr || buffer == nullptr || bufferSize <= 0)
        return 0;
    // The buffer starts empty, so a procedure that does not answer WM_GETTEXT still leaves a
    // terminated empty string.
    buffer[0] = '\0';
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(bufferSize),
                                         reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetDlgItemTextA(HWND parent, int id, const char* text) {
    HWND item = GetDlgItem(parent, id);
    return item != nullptr ? SetWindowTextA(item, text) : FALSE;
}

// Searches only direct children, in creation order; with duplicate ids, the first child found is
// returned.
HWND GetDlgItem(HWND parent, int id) {
    WindowObject* object = Lookup(parent);
    if (object == nullptr)
        return nullptr;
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
    // An unknown id gives 0 without sending anything.
    return item != nullptr ? SendMessageA(item, message, wParam, lParam) : 0;
}

// ---- The default procedure ----

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return 0;
    QWidget* widget = object->widget.data();
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            if (create != nullptr && create->lpszName != nullptr &&
                !IS_INTRESOURCE(create->lpszName)) {
                // The creation name becomes the window text; only top-level widgets show it as
                // their title. Returning TRUE lets creation go on.
                object->text = create->lpszName;
                if (IsTopLevel(*object) && widget)
                    widget->setWindowTitle(TextFromBytes(object->text));
            }
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // A null text pointer stores the empty string.
            object->text = text != nullptr ? text : "";
            if (IsTopLevel(*object) && widget)
                widget->setWindowTitle(TextFromBytes(object->text));
            return TRUE;
        }
        case WM_GETTEXT:
            // wParam is the buffer size passed by GetWindowTextA, so the text is cut to fit within
            // it.
            return CopyTextOut(object->text, reinterpret_cast<char*>(lParam), wParam);
        case WM_GETTEXTLENGTH:
            // The length is in bytes, without the terminator.
            return static_cast<LRESULT>(object->text.size());
        case WM_SETFONT: {
            object->font = reinterpret_cast<HFONT>(wParam);
            // A font handle that names no font falls back to the application's default font.
            const QFont* font = FontOf(object->font);
            if (widget)
                widget->setFont(font != nullptr ? *font : QApplication::font());
            return 0;
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(object->font);
        case WM_SETICON: {
            // ICON_SMALL selects the small slot and any other wParam the big one. The widget shows
            // the big icon, else the small one, else an empty icon. The previous handle in the
            // slot is returned.
            HICON& slot = wParam == ICON_SMALL ? object->smallIcon : object->bigIcon;
            HICON old = slot;
            slot = reinterpret_cast<HICON>(lParam);
            if (widget && IsTopLevel(*object)) {
                const QIcon* icon =
                    IconOf(object->bigIcon != nullptr ? object->bigIcon : object->smallIcon);
                widget->setWindowIcon(icon != nullptr ? *icon : QIcon());
            }
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_ERASEBKGND: {
            HDC context = reinterpret_cast<HDC>(wParam);
            // Returns 0, meaning the background was not erased, when the class has no brush or
            // there is no context to paint into.
            if (object->background == nullptr || context == nullptr)
                return 0;
            RECT client{};
            GetClientRect(window, &client);
            FillRect(context, &client, object->background);
            return 1;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return DefaultControlColour(message, reinterpret_cast<HDC>(wParam));
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
            // Qt's own key handling happens only when a key message reaches this default
            // procedure, so a procedure that swallows WM_KEYDOWN keeps the widget from seeing it.
            if (widget)
                DeliverKeyToWidget(window, widget, message, wParam);
            return 0;
        default:
            return 0;
    }
}

}  // namespace sys
