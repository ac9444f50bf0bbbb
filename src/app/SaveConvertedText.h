// Writing the converted text to a file chosen in the save dialog, after asking before an existing
// file is replaced and before a text cut short at a zero byte of its file is saved. The file is
// replaced atomically, so a failed save leaves it as it was. The conversion itself is left to the
// refresh.
#pragma once

#include "app/ConverterState.h"
#include "platform/WindowApi.h"

// Prepares the save dialog's record; called once when the main window is created.
void InitSaveDialog(sys::HWND window, ConverterState& state);
// "Save" pressed (`code` BN_CLICKED; any other code does nothing).
void SaveConvertedText(sys::HWND window, ConverterState& state, sys::WORD code);
