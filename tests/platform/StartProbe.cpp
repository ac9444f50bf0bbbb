// A program that starts the system layer and nothing else, then ends through ExitProcess: the
// start-up test runs it with and without a display.
#include <cstdio>

#include "platform/WindowApi.h"

int main() {
    sys::GetModuleHandleA(nullptr);
    std::printf("started\n");  // left in the buffer: ExitProcess must flush it
    sys::ExitProcess(7);
}
