// Message boxes, the open and save dialogs, and file drops.
#pragma once

#include "platform/SystemTypes.h"

namespace sys {

// Caption, text, Yes/No (Yes the default) or OK, no icon; modal to `owner`. Returns IDYES, IDNO
// or IDOK (IDNO when a Yes/No box is closed without an answer).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char* lpstrFilter;  // pairs of zero-terminated description and patterns, then a zero
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    char* lpstrFile;  // in: the proposed name; out: the chosen full path
    DWORD nMaxFile;
    char* lpstrFileTitle;
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    const char* lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
};

// The dialog, modal to the owner, with the record's title, filter and initial name; no overwrite
// question and no default extension. 0 on cancel, and when the chosen path does not fit nMaxFile
// or cannot be told apart from another name (the buffer is then left as it was). The name goes
// in and comes out as bytes: a proposal accepted unchanged keeps its bytes even where they are
// not valid UTF-8, and a chosen entry shown with a replacement character is the one entry of its
// folder that shows so.
BOOL GetOpenFileNameA(OPENFILENAMEA* dialog);
BOOL GetSaveFileNameA(OPENFILENAMEA* dialog);
// Why the last dialog returned 0: 0 for a cancel, otherwise one of the codes below.
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;   // no record or no name buffer
inline constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;  // the name matches several entries
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;   // the path does not fit nMaxFile
DWORD CommDlgExtendedError();

// Drops. A window that accepts files gets a posted WM_DROPFILES (wParam: the drop) for a drop of
// local files on it or on any of its children; drops of anything else are refused.
void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF: the number of files. A null buffer: the length of that file's path without
// its terminator. Otherwise copies at most bufferSize - 1 bytes and a terminator and returns the
// bytes copied.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT bufferSize);
void DragFinish(HDROP drop);

// For the system layer's own use, for a file named at start-up and for tests: a drop handle
// listing these local paths, as a drop event makes it.
HDROP CreateDropForPaths(const char* const* paths, int count);

}  // namespace sys
