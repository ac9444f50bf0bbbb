// The visual-project runtime: creates windows and their controls from object records, offers the
// main window's messages to the program's procedure before its own default handling, paints the
// owner-drawn push buttons, moves the focus by tab index, and ends the loop when the main window
// goes. Includes no Qt: it works through the system layer alone.
#pragma once

#include "platform/DrawingApi.h"
#include "platform/WindowApi.h"

// The toolkit's application record, shared with the program's start-up.
struct AppRecord {
    sys::HACCEL acceleratorTable = nullptr;  // set by start-up before the loop (null here)
    sys::HINSTANCE instance = nullptr;       // the program's module, set by the entry point
    sys::HWND mainWindow = nullptr;  // set by the toolkit at the main window's first message
};
AppRecord& TheAppRecord();

enum class ObjectKind : int { None = 0, Window = 1, Edit, Button, ComboBox };

// One window or control as data. Every text is a zero-terminated copy owned by the record
// (SetRecordText makes it); every property not set stays zero.
struct ObjectRecord {
    ObjectKind kind;
    char* objectName;
    char* text;
    sys::LONG left, top, width, height;
    sys::DWORD style, exStyle;
    char* fontName;
    int fontSize;  // points
    bool bold, italic, underline, strikeOut;
    int textColor;        // a system colour index (COLOR_*)
    int backgroundColor;  // a system colour index (COLOR_*)
    bool enabled, visible;
    int tabIndex;  // the control's id is 1000 + tabIndex
    bool tabStop;
    sys::WNDPROC windowProcedure;  // the program's procedure (windows only)
    sys::LONG_PTR userData;  // the window's user-data slot, set before WM_CREATE (windows only)
    int icon;                // resource id (windows only)
    bool systemChoosesPosition;
    int windowState;  // SW_SHOWNORMAL and so on
    bool isMainWindow;
    sys::WPARAM checkState;                                        // check boxes
    int listRows;                                                  // combo boxes
    bool multiLine;                                                // edit boxes
    bool raisedEdge, focusRectangle, defaultButton, cancelButton;  // push buttons
    ObjectRecord* firstControl;  // a window's controls, in creation order
    ObjectRecord* nextControl;
};

inline constexpr int kFirstControlId = 1000;

// Starts the toolkit: keeps the instance, registers its window classes ("VPRUNWINDOW" followed by
// the application name for plain top-level windows, served by ToolkitWindowProc).
bool InitToolkit(sys::HINSTANCE instance, int designDpi, const char* applicationName, int mainKind);
// A new zero-filled record entered in the toolkit's list, released by CloseToolkit.
ObjectRecord* NewObjectRecord();
// A new zero-filled control record linked after the window's last control; it is released with
// the window's record.
ObjectRecord* AppendControlRecord(ObjectRecord* window);
// Replaces one of a record's texts with a copy of `text`.
void SetRecordText(char*& field, const char* text);
// Builds the window and its controls; null when creation fails (-1 from WM_CREATE included).
sys::HWND CreateObjectWindow(ObjectRecord* record, sys::HWND parent, int modal, int dialogParam);
sys::LRESULT ToolkitWindowProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam,
                               sys::LPARAM lParam);
// Releases every record, its controls and texts, and the toolkit's own memory.
void CloseToolkit();
