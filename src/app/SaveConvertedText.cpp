// Saving the converted text as the window sees it: the save dialog, the questions the session
// asks for (before an existing file is replaced, told so when it is the loaded file and it
// changed on disk since, and before a text that a zero byte cut short is saved), then the
// session's save. Every failure leaves the old file as it was and shows the one failure message,
// as does a name too long for the name buffer.
#include "app/SaveConvertedText.h"

#include "app/FileDialogRecord.h"
#include "platform/FileApi.h"
#include "platform/ShellApi.h"

namespace {

bool ExistingFileMayBeReplaced(sys::HWND window, ConverterState& state) {
    const sys::HANDLE search = sys::FindFirstFileA(state.saveFileName, &state.findData);
    if (search == sys::INVALID_HANDLE_VALUE)
        return true;
    sys::FindClose(search);
    const bool changed = state.session.QuestionBeforeReplacing(state.saveFileName) ==
                         ConverterSession::Question::OverwriteChangedFile;
    return sys::MessageBoxA(window, changed ? kChangedQuestion : kOverwriteQuestion, kCaption,
                            sys::MB_YESNO) != sys::IDNO;
}

bool TextCutAtAZeroByteMayBeSaved(sys::HWND window, const ConverterState& state) {
    return !state.session.SourceCutAtZeroByte() ||
           sys::MessageBoxA(window, kZeroByteQuestion, kCaption, sys::MB_YESNO) != sys::IDNO;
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

    if (!state.session.Save(state.saveFileName))
        sys::MessageBoxA(window, kSaveFailed, kCaption, sys::MB_OK);
}
