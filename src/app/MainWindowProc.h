// The program's window procedure: the hub from the window's events to loading, converting,
// showing and saving.
#pragma once

#include "app/ConverterState.h"
#include "platform/WindowApi.h"

// The state the procedure works on; start-up attaches the run's one record before the window is
// created, a test attaches a fresh one.
void AttachConverterState(ConverterState* state);

sys::LRESULT MainWindowProc(sys::HWND window, sys::UINT message, sys::WPARAM wParam,
                            sys::LPARAM lParam);
