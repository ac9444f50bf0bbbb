// The program's start and end: the entry point's steps, and RunApplication, which builds the
// main window from its description and runs the message loop until the window is gone. The
// window's messages are MainWindowProc's; the window's making is the toolkit's.
#pragma once

#include "platform/SystemTypes.h"

// Builds the main window and runs the loop; returns the quit message's code (0), or 0 at once
// when the window cannot be made.
sys::UINT RunApplication();

// The entry point's steps after the loader's: the instance, the toolkit, RunApplication, and the
// end of the process with its code. Does not return.
[[noreturn]] void RunProgram();
