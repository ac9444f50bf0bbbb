// What the open and save dialogs share: the filter text and the record size that both dialog
// records carry. Showing the dialogs is the system layer's business.
#pragma once

#include "platform/ShellApi.h"

// Two pairs of description and patterns, each part zero-terminated, then one more zero: 66 bytes.
inline constexpr char kFileFilter[] =
    "Assembly Source Files\0*.asm;*.inc;*.rc;*.ecw;*.txt\0All Files\0*.*\0";
static_assert(sizeof kFileFilter == 66);

// The record's size without the three fields that later versions appended.
inline constexpr sys::DWORD kDialogRecordSize = 76;

// Fills a dialog record for the main window: owner, instance, filter, name buffer, title;
// everything else zero.
void FillDialogRecord(sys::OPENFILENAMEA& dialog, sys::HWND window, char* nameBuffer,
                      const char* title);
