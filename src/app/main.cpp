// The process's start: the loader's part (the module's resources made known to the system layer),
// then the program's entry point. The command line is ignored.
#include "app/ProgramIcon.h"
#include "app/RunApplication.h"

int main() {
    sys::AttachModuleResources(&ProgramResources());
    RunProgram();
}
