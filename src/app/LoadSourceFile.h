// Bringing a source file into memory and onto the screen, by the open dialog, by a drop or named
// at start-up: the file is read whole into a new source buffer, shown in the left box, converted
// at once, and its name becomes the name the save dialog proposes. Converting and saving are left
// to others.
#pragma once

#include "app/ConverterState.h"
#include "platform/WindowApi.h"

// Prepares the open dialog's record; called once when the main window is created.
void InitOpenDialog(sys::HWND window, ConverterState& state);
// "Open" pressed (`code` BN_CLICKED; any other code does nothing): the dialog, then the load.
void OpenSourceFile(sys::HWND window, ConverterState& state, sys::WORD code);
// A drop: the first dropped name, the drop released, then the load. A name that does not fit the
// name buffer changes nothing.
void AcceptDroppedFile(sys::HWND window, ConverterState& state, sys::HDROP drop);
// A file named when the program starts: posted to the window as a drop of that one file, so that
// it loads as a dropped file does once the loop runs. A relative name is taken from the current
// folder.
void OpenFileNamedAtStart(sys::HWND window, const char* name);
// Loads the file named in `openFileName`. Only a regular file below 4 GiB - 1 bytes, read whole,
// loads; anything else leaves both boxes empty, no source and no output (`sourceSize` 0). Either
// way the name becomes the save dialog's proposed name.
void LoadSourceFile(sys::HWND window, ConverterState& state);
