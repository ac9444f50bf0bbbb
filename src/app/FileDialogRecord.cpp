// Filling the open and save dialogs' records the same way.
#include "app/FileDialogRecord.h"

#include "app/ConverterState.h"
#include "toolkit/Toolkit.h"

// Resets the whole record first, so nothing from an earlier use survives. nMaxFile assumes
// nameBuffer holds kFileNameSize characters, and Flags stays zero for both dialogs.
void FillDialogRecord(sys::OPENFILENAMEA& dialog, sys::HWND window, char* nameBuffer,
                      const char* title) {
    dialog = sys::OPENFILENAMEA{};
    dialog.lStructSize = kDialogRecordSize;
    dialog.hwndOwner = window;
    dialog.hInstance = TheAppRecord().instance;
    dialog.lpstrFilter = kFileFilter;
    dialog.lpstrFile = nameBuffer;
    dialog.nMaxFile = kFileNameSize;
    dialog.lpstrTitle = title;
    dialog.Flags = 0;
}
