// Writing the converted text to a file chosen in the save dialog, after asking before an existing
// file is replaced and before a text cut short at a zero byte of its file is saved. The file is
// replaced atomically, so a failed save leaves it as it was. The conversion itself is left to the
// refresh.
#pragma once

#include "app/ConverterState.h"
#include "platform/WindowApi.h"

// What a save may show: the caption of its message boxes, its two questions before a file is
// replaced, its question before a text cut at a zero byte is saved, and its one failure message.
inline constexpr char kCaption[] = "Error!";
inline constexpr char kOverwriteQuestion[] = "The file already exists. Overwrite?";
inline constexpr char kChangedQuestion[] = "The file changed since it was loaded. Overwrite?";
inline constexpr char kZeroByteQuestion[] =
    "The file holds a zero byte: only the text before it is shown and saved. Save anyway?";
inline constexpr char kSaveFailed[] = "There was an error saving the file.";

// Prepares the save dialog's record; called once when the main window is created.
void InitSaveDialog(sys::HWND window, ConverterState& state);
// "Save" pressed (`code` BN_CLICKED; any other code does nothing).
void SaveConvertedText(sys::HWND window, ConverterState& state, sys::WORD code);
