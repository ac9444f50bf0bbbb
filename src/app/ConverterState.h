// The program's one record of state for the whole run: the window's side (the dialogs' records,
// the names they fill, the left box's first line, what the right box shows) and the converter
// session behind it. Operations receive it explicitly, so that every test starts from a fresh
// one. Who writes which field is said beside it.
#pragma once

#include <cstdint>

#include "app/ConverterSession.h"
#include "platform/FileApi.h"
#include "platform/ShellApi.h"

inline constexpr int kFileNameSize = 256;  // at most 255 characters and a terminator

struct ConverterState {
    sys::WIN32_FIND_DATAA findData{};    // the save's overwrite test; nothing reads it
    sys::OPENFILENAMEA openDialog{};     // filled once at creation
    char openFileName[kFileNameSize]{};  // the open dialog's and the drop's name
    sys::OPENFILENAMEA saveDialog{};     // filled once at creation
    char saveFileName[kFileNameSize]{};  // the name the save dialog proposes
    std::uint32_t dropIndex = 0;         // always the first dropped file
    std::int32_t firstVisibleLine = 0;   // Edit1's uppermost visible line, zero-based
    // The output the right box was given (the session's conversion count then), so that showing
    // it again only moves the view; 0 while the box shows no output.
    std::uint64_t shownConversion = 0;
    ConverterSession session;  // the source, the output, the options; loads and saves
};
