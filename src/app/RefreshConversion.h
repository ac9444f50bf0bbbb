// Bringing the right-hand box up to date: the options are read from the window's controls, the
// loaded source is converted whole into the output buffer, and the result is shown in step with
// the left-hand box. Loading, saving and the routing of the window's events are left to others.
#pragma once

#include "app/ConverterState.h"
#include "app/DescribeMainWindow.h"
#include "platform/WindowApi.h"

// Reads the options, enables the check box of the chosen direction and disables the other, and,
// when a source is loaded, empties the right box (which gives back its loan of the output), has
// the session convert and shows the new output. The previous output is overwritten or released,
// so no caller may hold the session's output across the call. When the output buffer cannot be
// had, no output is held and the right box is emptied.
void RefreshConversion(sys::HWND window, ConverterState& state);

// Lends the session's output (nothing when there is none) to the right box, scrolled down by
// `firstVisibleLine`, its sideways position at the left edge and its caret and selection at the
// start. When the box already shows this very output (`shownConversion`), only the view is set
// so, whatever the text's size.
void ShowConvertedText(sys::HWND window, ConverterState& state);
