// Windows, window procedures, messages and the message loop of the system layer. A sent message
// is a direct call of the target's window procedure; a posted one waits in the thread's queue
// until GetMessageA or PeekMessageA takes it. Qt stays behind this header.
//
// How the person's input arrives, always at a window's current procedure (so a procedure put in
// front with SetWindowLongPtrA(GWLP_WNDPROC) sees it first):
// - Keys: a key press on the control (or window) with the focus becomes WM_KEYDOWN (the virtual
//   key in wParam) and then, for a key that types, WM_CHAR (Tab '\t', Enter '\r', Escape 0x1B
//   included); a release becomes WM_KEYUP. Qt acts on the key (types, scrolls, presses a button
//   on Space) only when these messages reach the class's default procedure or DefWindowProcA; a
//   procedure that returns without passing them on swallows the key. Qt never moves the focus
//   on Tab by itself. GetKeyState answers for the key being handled.
// - Focus: WM_KILLFOCUS to the control that loses it (wParam: the one that gains it), then
//   WM_SETFOCUS to the one that gains it (wParam: the one that lost it). The classes' default
//   procedures then notify the parent: EN_SETFOCUS/EN_KILLFOCUS, CBN_SETFOCUS/CBN_KILLFOCUS,
//   BN_SETFOCUS/BN_KILLFOCUS (with BS_NOTIFY). A dropped combo list does not take the focus.
//   When the window stops being active, its focused control gets WM_KILLFOCUS; when it becomes
//   active again, Qt gives the focus back to that control (WM_SETFOCUS).
// - Activation: WM_ACTIVATE (WA_ACTIVE or WA_INACTIVE) to a top-level window, before the focus
//   moves; a SetFocus made while handling it stands.
// - Colours: before a control paints, its parent gets WM_CTLCOLOREDIT (edit boxes),
//   WM_CTLCOLORBTN (push buttons), WM_CTLCOLORSTATIC (check boxes) or WM_CTLCOLORLISTBOX (combo
//   boxes, their list and edit field) with a context that records SetTextColor, SetBkColor and
//   SetBkMode; the returned brush is the background. Owner-drawn buttons get WM_DRAWITEM instead.
// - Clicks and choices: WM_COMMAND with MAKEWPARAM(id, code) and the control in lParam.
#pragma once

#include "platform/SystemTypes.h"

namespace sys {

// The program's own module; the first call also starts the system layer (the Qt application).
HMODULE GetModuleHandleA(const char* moduleName);
[[noreturn]] void ExitProcess(UINT exitCode);

// The module's resources are attached by AttachModuleResources (platform/OurCalls.h).
HICON LoadIconA(HINSTANCE instance, const char* name);

// Classes. "BUTTON", "COMBOBOX" and "EDIT" are built in.
BOOL RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, const char* className, WNDCLASSA* windowClass);

// Creation sends WM_NCCREATE and WM_CREATE to the window's procedure; -1 from WM_CREATE
// destroys the half-made window and returns null. A top-level window's size is its outer
// size; with WS_CAPTION and no WS_THICKFRAME the client area is 6 pixels narrower and 25
// lower (3-pixel frame, 19-pixel caption). A child's `menu` slot carries its id.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
// Destroys the children first (each with its own WM_DESTROY and WM_NCDESTROY), then sends
// WM_DESTROY and WM_NCDESTROY to the window itself; posted messages for it are dropped.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);  // the plain state change, no WM_ENABLE logic
BOOL IsWindowEnabled(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND window);
HWND SetFocus(HWND window);  // returns the window that had the focus
HWND GetFocus();
HWND GetActiveWindow();
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* buffer, int bufferSize);
int GetClassNameA(HWND window, char* buffer, int bufferSize);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);  // returns the old value

// The edit field of a CBS_DROPDOWN combo box, a child window of the box (id 1001, class "EDIT")
// whose procedure can be replaced like any other: keys typed into the field reach its procedure
// as WM_KEYDOWN and WM_CHAR (Up, Down and F4 are passed on to the box's procedure by the field's
// default procedure). Focus messages (WM_SETFOCUS, WM_KILLFOCUS) go to the box itself, and
// GetFocus answers the box. Null for any other window.
HWND GetComboEditField(HWND combo);

// Messages.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND parent, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND parent, int id, const char* text);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// What a window does with a message that its procedure leaves alone: WM_CLOSE destroys the
// window, WM_SETTEXT sets the text, key messages go to the control's own key handling, and so on.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The loop. GetMessageA waits inside Qt's event dispatcher (input keeps being delivered as sent
// messages meanwhile) until a posted message is there; it returns 0 for WM_QUIT, -1 on error.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
void PostQuitMessage(int exitCode);

// Accelerators. The program's resources hold no table, so loading gives null and a null table
// handles nothing.
HACCEL LoadAcceleratorsA(HINSTANCE instance, const char* tableName);
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message);
BOOL DestroyAcceleratorTable(HACCEL table);

// Key state at the time of the message being handled (negative when the key is down).
short GetKeyState(int virtualKey);

}  // namespace sys
