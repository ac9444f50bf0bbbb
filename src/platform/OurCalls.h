// The calls of the system layer that the original platform does not have: they are ours, for
// what Linux needs around the program's own calls. The program's resources as a loader would
// map them, and the bridge from a window handle to the Qt widget behind it, for tests and
// benchmarks that drive or read the real widgets. Everything else in this folder's public
// headers carries the platform's own name and meaning.
#pragma once

#include "platform/SystemTypes.h"

class QWidget;

namespace sys {

// Resources of the program's module, as a loader would map them: icons by id, as XPM lines.
struct IconResource {
    int id;
    const char* const* xpm;
};
struct ModuleResources {
    const IconResource* icons;
    int iconCount;
};
void AttachModuleResources(const ModuleResources* resources);

// The widget behind a window: for a top-level window its QWidget (a fit owner for dialogs), for
// a control the control's widget. Null for null, destroyed or unknown handles.
QWidget* WidgetOf(HWND window);

// The window a widget belongs to: the widget's own window, or that of its nearest ancestor that
// has one. Null when no window stands behind it.
HWND WindowOf(QWidget* widget);

}  // namespace sys
