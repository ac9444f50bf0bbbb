// The tables behind window handles, shared by the files that keep windows: the set of live
// windows, the window each widget stands for, and the window classes by name. Only for
// src/platform; everything else asks through Lookup, WindowOf and the class calls.
#pragma once

#include "platform/internal/LiveHandles.h"
#include "platform/internal/WindowObject.h"

namespace sys {

// The windows alive now; a handle outside this set is refused (WindowObjects.cpp).
LiveHandles<WindowObject>& LiveWindows();
// Records that `widget` stands for `window` until either goes; WindowOf reads it.
void RegisterWidget(HWND window, QWidget* widget);
// Drops the record of `widget`, once its window is gone.
void ForgetWidget(QWidget* widget);

// The class of that name, registered or built in, case-insensitively; null for an unknown name,
// a null name or an atom (WindowClasses.cpp).
const WindowClassRecord* FindClass(const char* className);

}  // namespace sys
