// The program's start and end: the entry point's steps, and RunApplication, which builds the
// main window from its description and runs the message loop until the window is gone. The
// window's messages are MainWindowProc's; the window's making is the toolkit's.
#pragma once

#include "platform/SystemTypes.h"

// Builds the main window and runs the loop; returns the quit message's code (0), or 0 at once
// when the window cannot be made. `startFile`, when given, is opened as a dropped file would be.
sys::UINT RunApplication(const char* startFile = nullptr);

// The entry point's steps after the loader's: the instance, the toolkit, RunApplication with the
// file named on the command line (or none), and the end of the process with its code. Does not
// return.
[[noreturn]] void RunProgram(const char* startFile);
