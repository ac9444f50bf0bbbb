// Saving the converted text. The person is asked before an existing file is replaced (told so
// when it is the loaded file and it changed on disk since) and before a text that a zero byte cut
// short is saved; the file calls replace it atomically, so every
// failure leaves the old file as it was and shows the one failure message, as does a name too
// long for the name buffer. Nothing is saved as an empty file in place of a text: not a loaded
// file whose output could not be made, nor after a load that failed (a file too large to load
// would be lost).
#include "app/SaveConvertedText.h"

#include <cstring>

#include "app/FileDialogRecord.h"
#include "platform/FileApi.h"
#include "platform/ShellApi.h"

namespace {

constexpr const char* kCaption = "Error!";
constexpr const char* kOverwriteQuestion = "The file already exists. Overwrite?";
constexpr const char* kChangedQuestion = "The file changed since it was loaded. Overwrite?";
constexpr const char* kSaveFailed = "There was an error saving the file.";
constexpr const char* kZeroByteQuestion =
    "The file holds a zero byte: only the text before it is shown and saved. Save anyway?";
// One write call takes at most a 32-bit count; larger texts go in pieces of this size.
constexpr std::uint64_t kLargestWrite = 0x40000000u;

// A save over the loaded file's own name replaces only the file that was loaded.
bool SavesOverLoadedFile(const ConverterState& state) {
    return state.sourceText != nullptr && std::strcmp(state.saveFileName, state.openFileName) == 0;
}

// Written to since it was loaded (its size or times moved on, or another file took its name):
// the converted text does not hold what was added meanwhile, so the person is told so.
bool LoadedFileChangedOnDisk(const ConverterState& state) {
    sys::FILE_IDENTITY now;
    return state.sourceIdentity.known && (!sys::GetFileIdentityByNameA(state.saveFileName, &now) ||
                                          !sys::SameFileUnchanged(state.sourceIdentity, now));
}

bool ExistingFileMayBeReplaced(sys::HWND window, ConverterState& state) {
    const sys::HANDLE search = sys::FindFirstFileA(state.saveFileName, &state.findData);
    if (search == sys::INVALID_HANDLE_VALUE)
        return true;
    sys::FindClose(search);
    const char* question = SavesOverLoadedFile(state) && LoadedFileChangedOnDisk(state)
                               ? kChangedQuestion
                               : kOverwriteQuestion;
    return sys::MessageBoxA(window, question, kCaption, sys::MB_YESNO) != sys::IDNO;
}

// The loaded text ends at a zero byte of the file, not at its end: saving it over that file would
// cut the file there, so the person is asked first.
bool TextCutAtAZeroByteMayBeSaved(sys::HWND window, const ConverterState& state) {
    const bool cut = state.sourceText != nullptr && state.sourceSize > 1 &&
                     std::memchr(state.sourceText, 0, state.sourceSize - 1) != nullptr;
    return !cut ||
           sys::MessageBoxA(window, kZeroByteQuestion, kCaption, sys::MB_YESNO) != sys::IDNO;
}

// A name was chosen or dropped, yet nothing is loaded: the load of that name failed. (A name goes
// into `openFileName` only right before a load; a cancelled dialog leaves it as it was.)
bool LastLoadFailed(const ConverterState& state) {
    return state.openFileName[0] != '\0' && state.sourceText == nullptr;
}

bool WriteOutput(ConverterState& state) {
    state.targetFile =
        SavesOverLoadedFile(state)
            ? sys::CreateFileReplacingA(state.saveFileName, state.sourceIdentity)
            : sys::CreateFileA(state.saveFileName, sys::GENERIC_WRITE, sys::FILE_SHARE_WRITE,
                               nullptr, sys::CREATE_ALWAYS, sys::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state.targetFile == sys::INVALID_HANDLE_VALUE) {
        state.targetFile = nullptr;
        return false;
    }
    bool written = true;
    std::uint64_t done = 0;
    while (written && done < state.outputLength) {
        const auto piece = static_cast<sys::DWORD>(
            state.outputLength - done < kLargestWrite ? state.outputLength - done : kLargestWrite);
        written = sys::WriteFile(state.targetFile, state.outputText + done, piece,
                                 &state.bytesTransferred, nullptr) != 0;
        done += piece;
    }
    // Closing puts the new file in place, or, after a failed write, leaves the old one.
    const bool closed = sys::CloseHandle(state.targetFile) != 0;
    state.targetFile = nullptr;
    return written && closed;
}

}  // namespace

void InitSaveDialog(sys::HWND window, ConverterState& state) {
    FillDialogRecord(state.saveDialog, window, state.saveFileName, "Save Source File");
}

void SaveConvertedText(sys::HWND window, ConverterState& state, sys::WORD code) {
    if (code != sys::BN_CLICKED)
        return;
    if (!sys::GetSaveFileNameA(&state.saveDialog)) {
        // A cancel says nothing; a name the dialog could not hand over (too long) is a failure.
        if (sys::CommDlgExtendedError() != 0)
            sys::MessageBoxA(window, kSaveFailed, kCaption, sys::MB_OK);
        return;
    }
    if (!ExistingFileMayBeReplaced(window, state))
        return;
    if (!TextCutAtAZeroByteMayBeSaved(window, state))
        return;

    // A text that is loaded but has no output would be saved as an empty file: refuse instead.
    // So would the file whose load failed, whose name the dialog proposes.
    const bool outputMissing =
        (state.sourceSize != 0 && state.outputText == nullptr) || LastLoadFailed(state);
    // The length in 64 bits: an output can pass 2 GiB.
    state.outputLength = state.outputText == nullptr
                             ? 0
                             : std::strlen(reinterpret_cast<const char*>(state.outputText));
    if (outputMissing || !WriteOutput(state))
        sys::MessageBoxA(window, kSaveFailed, kCaption, sys::MB_OK);
}
