// What a window handle points at, and the internal calls that the system layer's files share:
// looking a handle up safely, notifying a parent, the built-in classes' default procedures and
// their widgets. Only for src/platform.
#pragma once

#include "platform/DrawingApi.h"
#include "platform/WindowApi.h"
#include "platform/internal/WindowRegistry.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

class QIcon;

#include <string>
#include <vector>

namespace sys {

enum class WindowKind {
    Plain,      // a window of a registered class (top-level or child)
    Button,     // "BUTTON"
    ComboBox,   // "COMBOBOX"
    ComboEdit,  // the edit field inside a CBS_DROPDOWN combo box
    Edit,       // "EDIT", multi-line read-only over the text viewer
};

struct WindowClassRecord {
    std::string name;
    WNDCLASSA info{};
    WindowKind kind = WindowKind::Plain;
};

}  // namespace sys

struct sys::WindowObject {
    std::string className;
    WindowKind kind = WindowKind::Plain;
    WNDPROC classProcedure = nullptr;  // the class's own, what subclassing chains back to
    WNDPROC procedure = nullptr;       // the current one, first to see every message
    HBRUSH background = nullptr;       // the class's background brush
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    std::vector<HWND> children;  // in creation order
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::string text;  // the window text as bytes (not used by EDIT, whose text is the viewer's)
    HFONT font = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    QPointer<QWidget> widget;
    bool destroying = false;
    bool acceptsFiles = false;

    // Combo boxes: the edit field of a CBS_DROPDOWN box, the selection that notifications are
    // measured against, whether the list is open (until its closing is told) and whether a
    // choice was made from it.
    HWND comboEdit = nullptr;
    int lastSelection = -1;
    bool listChoiceMade = false;
    bool listOpen = false;

    // Pixels of edge between the widget's outside and the client area (WS_EX_STATICEDGE).
    int edge = 0;
};

namespace sys {

// Null unless `window` is a live window; never touches freed memory.
WindowObject* Lookup(HWND window);
// Whether `widget` still stands for the live, not dying window `window`. A widget outlives its
// window a little (it is deleted later) and a new window may get the old handle's address, so
// widgets check this before they send anything.
bool Owns(HWND window, const QWidget* widget);
bool IsTopLevel(const WindowObject& window);
HWND TopLevelOf(HWND window);

// The classic frame of a top-level window: frame width and caption height for a style.
int FrameWidth(DWORD style);
int CaptionHeight(DWORD style);

// WM_COMMAND with the window's id and `code` to its parent.
void NotifyParent(HWND window, WORD code);

// Text between the program's bytes and Qt: valid UTF-8 reads as such, any other byte as its
// Latin-1 character (the text view's rule, textOfBytes).
QString TextFromBytes(const char* bytes, std::size_t length);
QString TextFromBytes(const std::string& bytes);
std::string BytesFromText(const QString& text);
// Copies `text` into a caller's buffer of `size` bytes (at most size - 1 and a terminator);
// returns the bytes copied.
int CopyTextOut(const std::string_view& text, char* buffer, std::size_t size);

// The built-in classes' default procedures.
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The widgets of the classes, made before WM_NCCREATE; a parent widget may be null.
QWidget* MakePlainWidget(HWND window, QWidget* parent);
QWidget* MakeButtonWidget(HWND window, QWidget* parent);
QWidget* MakeComboBoxWidget(HWND window, QWidget* parent);
QWidget* MakeEditWidget(HWND window, QWidget* parent);
// After the combo box's own window exists: the window of its edit field (CBS_DROPDOWN only).
void AttachComboEdit(HWND combo);
// Creates a window object around an existing widget, as a child of `parent` (no creation
// messages: the edit field of a combo box is born with its box).
HWND AdoptWidget(QWidget* widget, HWND parent, const char* className, WindowKind kind,
                 WNDPROC classProcedure, int id, DWORD style);

// Input: keys, focus and colour requests of a window's widget become messages.
void WatchWidget(HWND window, QWidget* widget);
// Gives Qt its own handling of the key message being processed (WM_KEYDOWN, WM_CHAR) on
// `widget`, or of a key message sent by the program; called by the default procedures.
void DeliverKeyToWidget(HWND window, QWidget* widget, UINT message, WPARAM wParam);
// Asks the parent for the control's colours and applies them to the widget's palette.
void ApplyControlColours(HWND window, QWidget* widget, UINT colourMessage);

// Drops: applies a window's drop acceptance to a widget made under it later.
void ApplyDropAcceptance(HWND window, QWidget* widget);
// Removes queued messages of a destroyed window.
void ForgetQueuedMessages(HWND window);

// The default answer to WM_CTLCOLOR*: system colours into the context, the matching brush.
LRESULT DefaultControlColour(UINT message, HDC context);

// Qt's colour of a COLORREF and back.
QColor ColourOf(COLORREF colour);
COLORREF ColourRefOf(const QColor& colour);
// The colour of a brush handle (also COLOR_* + 1, the classic class-background form).
bool BrushColour(HBRUSH brush, QColor* colour);
// The font behind a font handle, or null.
const QFont* FontOf(HFONT font);
// The Qt icon behind an icon handle, or null.
const QIcon* IconOf(HICON icon);

}  // namespace sys
