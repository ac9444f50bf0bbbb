// The default window procedure, DefWindowProcA: what a window does with a message its own
// procedure passes on. It keeps the window text (a top-level window's title), the font and the
// icons, closes on WM_CLOSE, erases with the class's background brush, answers colour requests
// with the system colours and hands keys back to Qt.
#include "platform/internal/WindowObject.h"

#include <QApplication>
#include <QIcon>

namespace sys {

// Windows unknown to Lookup and messages not listed get 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* object = Lookup(window);
    if (object == nullptr)
        return 0;
    QWidget* widget = object->widget.data();
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            // A name that is an integer resource id is not text, so the stored text stays as it
            // was.
            if (create != nullptr && create->lpszName != nullptr &&
                !IS_INTRESOURCE(create->lpszName)) {
                object->text = create->lpszName;
                // Only a top-level window shows its text as a title; a child keeps it for
                // WM_GETTEXT and its own procedure.
                if (IsTopLevel(*object) && widget)
                    widget->setWindowTitle(TextFromBytes(object->text));
            }
            return TRUE;
        }
        case WM_CLOSE:
            // The window is destroyed at once; a procedure that wants to ask first must answer
            // WM_CLOSE itself.
            DestroyWindow(window);
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // A null pointer clears the text.
            object->text = text != nullptr ? text : "";
            if (IsTopLevel(*object) && widget)
                widget->setWindowTitle(TextFromBytes(object->text));
            return TRUE;
        }
        case WM_GETTEXT:
            // wParam is the size of the caller's buffer.
            return CopyTextOut(object->text, reinterpret_cast<char*>(lParam), wParam);
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(object->text.size());
        case WM_SETFONT: {
            object->font = reinterpret_cast<HFONT>(wParam);
            const QFont* font = FontOf(object->font);
            if (widget)
                widget->setFont(font != nullptr ? *font : QApplication::font());
            return 0;
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(object->font);
        case WM_SETICON: {
            // Any wParam but ICON_SMALL sets the big icon; the title bar shows the big one when
            // set, else the small one, and the old handle of the changed slot is returned.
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
            // Returning 0 tells the caller nothing was erased: no background brush, or no context.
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
            // Keys go back to the Qt widget; without a widget they are dropped.
            if (widget)
                DeliverKeyToWidget(window, widget, message, wParam);
            return 0;
        default:
            return 0;
    }
}

}  // namespace sys
