// The system layer's own start of the Qt application, for its files that need one (message boxes,
// dialogs, drops). The bridge between handles and widgets is in platform/OurCalls.h. Not for code
// outside src/platform.
#pragma once

#include "platform/OurCalls.h"

namespace sys {

// Starts the Qt application if none runs yet (program name only, the command line is not
// passed on). Without a display it prints one line on standard error and ends the process
// with exit code 0.
void EnsureApplication();

}  // namespace sys
