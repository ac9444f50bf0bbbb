// The toolkit's own bookkeeping: its list of records, the windows it has made and, for each, the
// controls with their fonts and brushes. Shared by the toolkit's files only; the program sees
// Toolkit.h alone.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "toolkit/Toolkit.h"

namespace toolkit {

// One control of a window the toolkit made: the record it came from and what the toolkit made
// for it.
struct ControlState {
    const ObjectRecord* record = nullptr;
    sys::HWND window = nullptr;
    sys::HWND editField = nullptr;  // a drop-down combo box's own edit field
    sys::WNDPROC originalProcedure = nullptr;
    sys::WNDPROC editFieldProcedure = nullptr;
    sys::HFONT font = nullptr;
    sys::HBRUSH backgroundBrush = nullptr;
    int id = 0;
};

// A window the toolkit made, with its own copy of the window's record.
struct WindowState {
    ObjectRecord record{};
    sys::HWND window = nullptr;
    std::vector<ControlState> controls;   // in creation (record) order
    std::vector<ControlState*> tabOrder;  // by tab index
    sys::HWND focusOnActivation = nullptr;
    sys::HBRUSH backgroundBrush = nullptr;
    bool creating = false;         // inside CreateObjectWindow: it releases the state itself
    bool creationAborted = false;  // -1 from WM_CREATE, or the toolkit closing: no quit
    bool destroyed = false;
};

struct ToolkitGlobals {
    sys::HINSTANCE instance = nullptr;
    int designDpi = 0;
    int mainKind = 0;
    std::string applicationName;
    std::string plainWindowClass;
    bool classRegistered = false;
    std::vector<ObjectRecord*> records;           // from NewObjectRecord, released by CloseToolkit
    std::map<sys::HWND, WindowState*> windows;    // the windows the toolkit made
    std::map<sys::HWND, ControlState*> controls;  // controls and combo edit fields alike
    WindowState* windowBeingCreated = nullptr;
};
ToolkitGlobals& Globals();

WindowState* FindWindowState(sys::HWND window);
ControlState* FindControl(sys::HWND window);
WindowState* OwnerOfControl(const ControlState* control);

// Creating the controls of a window from its record (inside the window's creation).
bool CreateControls(WindowState& state);
// Releases what the toolkit made for the window's controls and destroys those still alive.
void ReleaseControls(WindowState& state);

// The subclass procedure in front of every control (and a combo box's edit field).
sys::LRESULT ControlProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam,
                         sys::LPARAM lParam);

// Focus movement by tab index.
bool CanTakeFocus(const ControlState& control);
ControlState* NextInTabOrder(WindowState& state, const ControlState* from, bool forward);
ControlState* FirstFocusable(WindowState& state);
void MoveFocus(WindowState& state, const ControlState* from, bool forward);

// Owner-drawn push buttons.
void PaintPushButton(const ControlState& control, const sys::DRAWITEMSTRUCT& item);

// The font of a record: face, size in points at the screen's resolution, flags.
int FontPixelHeight(int points, int pixelsPerInch);
sys::HFONT MakeRecordFont(const ObjectRecord& record);

}  // namespace toolkit
