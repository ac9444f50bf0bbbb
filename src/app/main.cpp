// The process's start: the loader's part (the module's resources made known to the system layer),
// then the program's entry point. The first argument, if any, names a file to open, as a file
// manager's "Open With" passes it; further arguments are not looked at.
#include "app/ProgramIcon.h"
#include "app/RunApplication.h"

int main(int argc, char** argv) {
    sys::AttachModuleResources(&ProgramResources());
    RunProgram(argc > 1 ? argv[1] : nullptr);
}
