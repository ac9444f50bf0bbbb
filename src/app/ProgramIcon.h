// The program's resources as the loader maps them for the system layer: icon 101, the window's
// icon. The image itself is vyn-icon.xpm, also installed as the desktop icon.
#pragma once

#include "platform/OurCalls.h"

inline constexpr int kProgramIconId = 101;

// The module's resource table (icon 101), for sys::AttachModuleResources.
const sys::ModuleResources& ProgramResources();
