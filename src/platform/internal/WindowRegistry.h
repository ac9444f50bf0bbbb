// The bridge between window handles and Qt widgets, for the system layer's own files (message
// boxes, dialogs, drops): which widget stands behind a window and which window a widget belongs
// to. Also the one place that starts the Qt application. Not for code outside src/platform.
#pragma once

#include "platform/SystemTypes.h"

class QWidget;

namespace sys {

// Starts the Qt application if none runs yet (program name only, the command line is not
// passed on). Without a display it prints one line on standard error and ends the process
// with exit code 0.
void EnsureApplication();

// The widget behind a window: for a top-level window its QWidget (a fit owner for dialogs), for
// a control the control's widget. Null for null, destroyed or unknown handles.
QWidget* WidgetOf(HWND window);

// The window a widget belongs to: the widget's own window, or that of its nearest ancestor that
// has one. Null when no window stands behind it.
HWND WindowOf(QWidget* widget);

}  // namespace sys
