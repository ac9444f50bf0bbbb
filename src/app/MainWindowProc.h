// The program's window procedure: the hub from the window's events to loading, converting,
// showing and saving.
#pragma once

#include "app/ConverterState.h"
#include "platform/WindowApi.h"

// The state the procedure works on is the record in the window's user-data slot (placed there by
// the window's description before WM_CREATE); a window without one is left to the toolkit.
sys::LRESULT MainWindowProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam,
                            sys::LPARAM lParam);
