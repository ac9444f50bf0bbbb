// The module's resource table: icon 101 from vyn-icon.xpm, the one image file that both the
// window and the desktop entry use. Attaching it is the entry point's first step.
#include "app/ProgramIcon.h"

#include "app/vyn-icon.xpm"

const sys::ModuleResources& ProgramResources() {
    static const sys::IconResource icons[] = {{kProgramIconId, vyn_icon_xpm}};
    static const sys::ModuleResources resources = {icons, 1};
    return resources;
}
