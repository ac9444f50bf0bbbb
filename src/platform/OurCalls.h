// The calls of the system layer that the original platform does not have: they are ours, for
// what Linux needs around the program's own calls. The program's resources as a loader would
// map them, a text lent to an edit box without a copy, and the bridge from a window handle to the
// Qt widget behind it, for tests and benchmarks that drive or read the real widgets. Everything
// else in this folder's public headers carries the platform's own name and meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// A text an edit box shows without a copy of its own: the box keeps `bytes` alive while it shows
// them, and the owner writes its buffer again only once no box holds a share of it (a share's
// use count says so). The text ends at its first zero byte, which lies within `room` bytes.
struct SharedText {
    static constexpr std::size_t kLengthUnknown = SIZE_MAX;
    std::shared_ptr<const char> bytes;
    std::size_t room = 0;
    // Where that zero byte lies, when the owner knows it: the box then need not look for it, and
    // shows a large text before its whole line index is made.
    std::size_t length = kLengthUnknown;
};

// Shows `text` in the edit box `id` of `parent` (an empty handle empties the box and lets go of
// what it held). FALSE when there is no such edit box. A text without a zero byte within its
// room shows as an empty box.
BOOL SetDlgItemSharedText(HWND parent, int id, SharedText text);

// The widget behind a window: for a top-level window its QWidget (a fit owner for dialogs), for
// a control the control's widget. Null for null, destroyed or unknown handles.
QWidget* WidgetOf(HWND window);

// The window a widget belongs to: the widget's own window, or that of its nearest ancestor that
// has one. Null when no window stands behind it.
HWND WindowOf(QWidget* widget);

}  // namespace sys
