// The program's one record of state for the whole run. Operations receive it explicitly, so that
// every test starts from a fresh one. Plain data: who writes which field is said beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ConversionOptions.h"
#include "engine/TwoCoreConversion.h"
#include "platform/FileApi.h"
#include "platform/ShellApi.h"

inline constexpr int kFileNameSize = 256;  // at most 255 characters and a terminator

struct ConverterState {
    sys::WIN32_FIND_DATAA findData{};     // the save's overwrite test; nothing reads it
    engine::ConversionOptions options{};  // written by every refresh
    sys::OPENFILENAMEA openDialog{};      // filled once at creation
    char openFileName[kFileNameSize]{};   // the open dialog's and the drop's name
    sys::OPENFILENAMEA saveDialog{};      // filled once at creation
    char saveFileName[kFileNameSize]{};   // the name the save dialog proposes
    sys::HANDLE sourceFile = nullptr;     // open only while a load reads
    sys::HANDLE targetFile = nullptr;     // open only while a save writes
    std::uint32_t dropIndex = 0;          // always the first dropped file
    std::int32_t firstVisibleLine = 0;    // Edit1's uppermost visible line, zero-based
    std::uint32_t sourceSize = 0;         // file length + 1; 0 while nothing is loaded
    std::uint64_t outputLength = 0;       // bytes a save writes
    std::uint32_t bytesTransferred = 0;   // the last read's or write's count
    std::uint8_t column = 0;              // the engine's column counter as it left it
    unsigned char* sourceText = nullptr;  // sourceSize bytes, the last one zero
    // The source's length, tabs and halves, taken by the first refresh of a source and kept while
    // it is loaded: the source never changes, so later refreshes size their output without a
    // scan. `measuredSource` is the source they belong to; forgotten with the source.
    engine::SourceMeasure sourceMeasure{};
    const unsigned char* measuredSource = nullptr;
    unsigned char* outputText = nullptr;  // the converted text, zero-terminated
    std::size_t outputRoom = 0;           // the output buffer's size
    std::uint64_t conversions = 0;        // outputs written, counted by the refresh
    // The loaded file's device and inode, taken at load: a save over the loaded file's own name
    // replaces only that file, never one put in its place since.
    sys::FILE_IDENTITY sourceIdentity{};
    // The output buffer whose text the right box holds a copy of, so that showing it again only
    // moves the view; written by the display step, forgotten by the refresh with its buffer.
    const unsigned char* shownOutput = nullptr;
};
