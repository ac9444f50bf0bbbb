// Loading a source file as the window sees it: the name from the open dialog, a drop or the
// command line, the session's load, the source lent to the left box and converted at once. A
// failed load leaves nothing half shown: both boxes empty, no source, no output. Nothing is
// reported to the person.
#include "app/LoadSourceFile.h"

#include "app/FileDialogRecord.h"
#include "app/RefreshConversion.h"
#include "platform/FileApi.h"
#include "platform/ShellApi.h"

#include <vector>

void InitOpenDialog(sys::HWND window, ConverterState& state) {
    FillDialogRecord(state.openDialog, window, state.openFileName, "Open Source File");
}

void OpenSourceFile(sys::HWND window, ConverterState& state, sys::WORD code) {
    if (code != sys::BN_CLICKED)
        return;
    if (!sys::GetOpenFileNameA(&state.openDialog))
        return;
    LoadSourceFile(window, state);
}

void AcceptDroppedFile(sys::HWND window, ConverterState& state, sys::HDROP drop) {
    // A longer path would arrive cut short and name some other file.
    const sys::UINT length = sys::DragQueryFileA(drop, state.dropIndex, nullptr, 0);
    const bool fits = length > 0 && length < static_cast<sys::UINT>(kFileNameSize);
    if (fits)
        sys::DragQueryFileA(drop, state.dropIndex, state.openFileName, kFileNameSize);
    sys::DragFinish(drop);
    if (fits)
        LoadSourceFile(window, state);
}

void OpenFileNamedAtStart(sys::HWND window, const char* name) {
    const sys::DWORD needed = sys::GetFullPathNameA(name, 0, nullptr, nullptr);
    if (needed == 0)
        return;  // an empty name names nothing
    std::vector<char> full(needed);
    if (sys::GetFullPathNameA(name, needed, full.data(), nullptr) + 1 != needed)
        return;
    const char* paths[] = {full.data()};
    sys::PostMessageA(window, sys::WM_DROPFILES,
                      reinterpret_cast<sys::WPARAM>(sys::CreateDropForPaths(paths, 1)), 0);
}

void LoadSourceFile(sys::HWND window, ConverterState& state) {
    const bool loaded = state.session.Load(state.openFileName);
    sys::SetDlgItemTextA(window, kSourceBoxId, nullptr);
    sys::SetDlgItemSharedText(window, kSourceBoxId, state.session.LendSource());
    RefreshConversion(window, state);
    // With nothing loaded the refresh leaves the right box alone; the old output is gone, though.
    if (!loaded)
        ShowConvertedText(window, state);
    sys::lstrcpyA(state.saveFileName, state.openFileName);
}
