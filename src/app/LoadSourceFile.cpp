// Loading a source file. The old source goes first; then only a regular file whose size fits the
// 32-bit buffer size, read whole, becomes the new source. A failed load leaves nothing half
// shown: both boxes empty, no source, no output. Nothing is reported to the person.
#include "app/LoadSourceFile.h"

#include "app/FileDialogRecord.h"
#include "app/RefreshConversion.h"
#include "platform/FileApi.h"
#include "platform/ShellApi.h"

#include <vector>

namespace {

// The buffer holds the file and a terminator in a 32-bit size.
constexpr sys::DWORD kLargestLoadableSize = 0xFFFFFFFEu;

void ReleaseSource(ConverterState& state) {
    if (state.sourceText != nullptr)
        sys::LocalFree(state.sourceText);
    state.sourceText = nullptr;
    state.sourceSize = 0;
    state.measuredSource = nullptr;
}

// Reads the open file whole into a new source buffer; false when it is not a regular file, is
// too large, cannot be had in memory, or does not read whole.
bool ReadWholeFile(ConverterState& state) {
    if (sys::GetFileType(state.sourceFile) != sys::FILE_TYPE_DISK)
        return false;
    sys::DWORD high = 0;
    const sys::DWORD low = sys::GetFileSize(state.sourceFile, &high);
    if (high != 0 || low > kLargestLoadableSize)
        return false;

    const sys::DWORD size = low + 1;
    auto* text = static_cast<unsigned char*>(sys::LocalAlloc(sys::LPTR, size));
    if (text == nullptr)
        return false;
    // Asking for the size found, not one more, keeps the terminator even if the file grew since.
    const sys::BOOL read =
        sys::ReadFile(state.sourceFile, text, low, &state.bytesTransferred, nullptr);
    if (!read || state.bytesTransferred != low) {
        sys::LocalFree(text);
        return false;
    }
    state.sourceText = text;
    state.sourceSize = size;
    return true;
}

}  // namespace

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
    ReleaseSource(state);
    state.sourceFile =
        sys::CreateFileA(state.openFileName, sys::GENERIC_READ, sys::FILE_SHARE_READ, nullptr,
                         sys::OPEN_EXISTING, sys::FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool opened = state.sourceFile != sys::INVALID_HANDLE_VALUE;
    const bool loaded = opened && ReadWholeFile(state);
    state.sourceIdentity = {};
    if (loaded)
        sys::GetFileIdentity(state.sourceFile, &state.sourceIdentity);
    if (opened)
        sys::CloseHandle(state.sourceFile);
    state.sourceFile = nullptr;

    sys::SetDlgItemTextA(window, kSourceBoxId, nullptr);
    sys::SetDlgItemTextA(window, kSourceBoxId, reinterpret_cast<const char*>(state.sourceText));
    RefreshConversion(window, state);
    // With nothing loaded the refresh leaves the right box alone; the old output is gone, though.
    if (!loaded)
        ShowConvertedText(window, state);
    sys::lstrcpyA(state.saveFileName, state.openFileName);
}
